# The longest tests, with their rough time in seconds on two cores of the
# sanitized build: CTest starts the costliest first, so that the short tests
# fill the processors around them instead of the long ones ending the run
# one after another.  A build folder where the tests have run keeps their
# times itself; these serve a fresh one.  The programs on a virtual display
# take turns (one lock): all four are here, so that the last of them does
# not run alone at the end.
set(DALVERIN_TEST_COSTS
    "oracle_chain_property 98" "oracle_two_descriptions 45" "windowed_user_paths 43"
    "windowed_program 35" "oracle_site_constraints 30" "oracle_code_multipliers 25" "oracle_random 23"
    "ProfileFunctions/Profile_Derivatives 23" "Write_MCIF_Test 22" "oracle_pcr_roundtrip 18"
    "oracle_strfac_settings 17" "oracle_operator_lists 17" "Driver_Job 16"
    "oracle_magnetic_descriptions 15" "Profiles/Tof_Derivatives 15" "Spin_Density 14" "Overlap_Loop 14"
    "oracle_qrl_roundtrip 14" "oracle_cif_submission 13" "windowed_managed 13" "oracle_cif_structure 12"
    "pbso4_scale_matching 11" "Microstructure 11" "oracle_annealing 11" "thread_count_jobs 21"
    "oracle_magnetic_form_factors 9" "oracle_structure_files 9" "oracle_magnetic_groups 8"
    "oracle_tof_range 8" "oracle_direction_files 8" "oracle_listings 8" "docs_field_names 7"
    "Data_Base_File 7" "oracle_rigid_groups 7" "window_screenshot 6")
