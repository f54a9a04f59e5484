# The longest tests, with their rough time in seconds on two cores of the
# sanitized build: CTest starts the costliest first, so that the short tests
# fill the processors around them instead of the long ones ending the run
# one after another.  A build folder where the tests have run keeps their
# times itself; these serve a fresh one.
set(DALVERIN_TEST_COSTS
    "oracle_chain_property 125" "oracle_two_descriptions 65" "windowed_user_paths 60"
    "windowed_program 55" "oracle_random 30" "oracle_code_multipliers 25" "oracle_operator_lists 24"
    "oracle_site_constraints 22" "Write_MCIF_Test 20" "oracle_cif_submission 20"
    "oracle_strfac_settings 20" "oracle_qrl_roundtrip 19" "Profiles/Tof_Derivatives 19" "Spin_Density 18"
    "oracle_magnetic_descriptions 18" "oracle_cif_structure 17" "ProfileFunctions/Profile_Derivatives 17"
    "Driver_Job 25")
