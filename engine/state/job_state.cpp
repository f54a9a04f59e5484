/*
 * Defines the process-wide job state with the values it has before the first job is read: the
 * default limits, one pattern, no phases, zeroed controls and blank names. Some of these differ
 * from what Reset_Job_Scalars sets before a job, for example Nph 0 here and 1 there, so a changed
 * default may have to be changed in both places.
 */
#include "engine/state/job_state.h"

#include "platform/ftext.h"

namespace engine::state {
namespace {

// A default std::string is empty, so each entry is given its full length of blanks here, as the
// name texts are kept blank-padded.
template <int N>
plat::FVec<std::string, N> blank_texts(std::size_t length) {
  plat::FVec<std::string, N> v;
  for (auto& s : v.v) s = plat::blank(length);
  return v;
}

// The choice is made when the program is built; a platform matching none of the three tests counts
// as "LIN".
constexpr const char* build_os_code() {
#if defined(_WIN32)
  return "WIN";
#elif defined(__APPLE__)
  return "MAC";
#elif defined(__sun)
  return "SOL";
#else
  return "LIN";
#endif
}

}  // namespace

int MaxPOINT = DEFAULT_MAXPOINT;
int MaxREFLX = DEFAULT_MAXREFLX;
int MaxPARAM = DEFAULT_MAXPARAM;
int MaxOVERL = DEFAULT_MAXOVERL;

std::string OS_Code = build_os_code();

int N_Patterns = 1;
int Nph = 0;
plat::FVec<int, MAX_PHASES> Nat{};
int Cry = 0;

plat::FVec<int, MAX_PATTERNS> Job{};
plat::FVec<int, MAX_PATTERNS> Npr{};
plat::FVec<int, MAX_PATTERNS> Ins{};
plat::FVec<int, MAX_PATTERNS> Uni{};
plat::FVec<float, MAX_PATTERNS> Thmin{};
plat::FVec<float, MAX_PATTERNS> Step{};
plat::FVec<float, MAX_PATTERNS> Thmax{};
plat::FVec<int, MAX_PATTERNS> N_Points{};
plat::FVec<int, MAX_PATTERNS> Patt_Flag{};
plat::FVec<int, MAX_PATTERNS> Pattern_Calc_Mode{};
plat::FVec<bool, MAX_PATTERNS> Integrated_Pattern{};

int NCY = 0;
float Eps = 0.0f;
float R_at = 0.0f, R_an = 0.0f, R_pr = 0.0f, R_gl = 0.0f;
int Nre = 0, Ias = 0, Dum = 0;

int Mat = 0, Pcr = 0, NLI = 0, Rpa = 0, Sym = 0, Sho = 0;
plat::FVec<int, MAX_PATTERNS> Ipr{}, Ppl{}, Ioc{}, Ls1{}, Ls2{}, Ls3{}, Prf{}, Hkl{}, Fou{}, Ana{};

int N_Refined = 0;
int Maximum_Lcode = 0;
int ICYCLE = 0;
float Chi2_Global = 0.0f;
float Chi2_Initial = 0.0f;
float Cycle_S2 = 0.0f;

std::string Job_Code = plat::blank(FILE_CODE_LENGTH);
plat::FVec<std::string, MAX_PATTERNS> Data_File_Code = blank_texts<MAX_PATTERNS>(FILE_CODE_LENGTH);
plat::FVec<std::string, MAX_PATTERNS> Data_File_Ext = blank_texts<MAX_PATTERNS>(FILE_EXT_LENGTH);
plat::FVec<std::string, MAX_PATTERNS> Irf_File_Name =
    blank_texts<MAX_PATTERNS>(FILE_CODE_LENGTH);

bool Open_Error_Flag = false;
std::string Open_Error_Text = plat::blank(FILE_CODE_LENGTH);

}  // namespace engine::state
