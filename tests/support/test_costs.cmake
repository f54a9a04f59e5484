# The longest tests, with their rough time in seconds on two cores of the
# sanitized build (CI on a loaded machine): CTest starts the costliest
# first, so that the short tests fill the processors around them instead of
# the long ones ending the run one after another.  A build folder where the
# tests have run keeps their times itself; these serve a fresh one.  The
# programs on a virtual display take turns (one lock): all four are here, so
# that the last of them does not run alone at the end.
set(DALVERIN_TEST_COSTS
    "oracle_chain_property 90" "oracle_two_descriptions 47" "windowed_user_paths 35" "windowed_program 31"
    "thread_count_jobs 25" "oracle_site_constraints 24" "oracle_code_multipliers 23"
    "ProfileFunctions/Profile_Derivatives 23" "pbso4_scale_matching 21" "Write_MCIF_Test 21" "oracle_random 19"
    "Overlap_Loop 19" "oracle_strfac_settings 18" "oracle_operator_lists 16" "Driver_Job 15"
    "Profiles/Tof_Derivatives 15" "windowed_managed 15" "oracle_qrl_roundtrip 12"
    "oracle_magnetic_descriptions 12" "oracle_annealing 12" "oracle_pcr_roundtrip 12" "Spin_Density 12"
    "oracle_cif_structure 12" "oracle_cif_submission 11" "Microstructure 10" "oracle_wyckoff_table 10"
    "oracle_magnetic_groups 9" "docs_statements 9" "oracle_listings 9" "oracle_tof_range 8" "docs_field_names 8"
    "oracle_magnetic_form_factors 8" "oracle_sg_tables 7" "hostile_jobs 7" "Data_Base_File 7"
    "oracle_structure_files 7" "oracle_direction_files 7" "oracle_rigid_groups 7" "oracle_mcif 7"
    "window_screenshot 4")
