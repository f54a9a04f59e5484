// Records of the reflections module: a generated reflection, a reflection
// with its structure factor and the counted list that owns such records;
// the module's error state and the reciprocal asymmetric-unit line.
#pragma once

#include <string>

#include "platform/farray.h"

namespace quarzel::reflections {

using plat::FMat;
using plat::FVec;

// One generated reflection.  Contribution: 0 only nuclear, 1 only magnetic,
// 2 both (set by the magnetic generator only).
struct Reflection_Type {
  FVec<int, 3> H{};
  int Mult = 0;
  float S = 0.0f;  // sin(theta)/lambda
  int Contribution = 0;
};

// One reflection with its structure factor (moduli, phase in degrees, real
// and imaginary parts).
struct Reflection_SF_Type {
  FVec<int, 3> H{};
  int Mult = 0;
  float Fobs = 0.0f;
  float Fc = 0.0f;
  float SFobs = 0.0f;
  float S = 0.0f;
  float Spare1 = 0.0f;
  float Phase = 0.0f;
  float Spare2 = 0.0f;
  float Spare3 = 0.0f;
  float A = 0.0f;
  float B = 0.0f;
};

// A counted list owning its records (exactly Count of them after a
// generation).
struct Reflection_List_Type {
  int Count = 0;
  plat::FArray<Reflection_SF_Type, 1> Ref;
};

inline constexpr int ERROR_MESSAGE_LENGTH = 150;
inline constexpr int ASYMMETRIC_UNIT_LINE_LENGTH = 120;

extern bool Error_Flag;
extern std::string Error_Message;           // 150 characters, blank-padded
extern std::string Asymmetric_Unit_Line;    // 120 characters
void Clear_Reflection_Error();
void Set_Reflection_Error(std::string_view msg);

}  // namespace quarzel::reflections
