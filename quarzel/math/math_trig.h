// Circular functions in degrees, the polar angle of a point, and Bessel
// functions of the first kind of integer order.
//
// Every circular function has a single- and a double-precision form under
// one name.  Both forms convert between degrees and radians with the
// double-precision constants below; the single-precision forms widen their
// argument (direct functions) or their arc-function result (inverse
// functions) to double for the conversion and round back.  None of these
// routines keeps state or touches the error state of the module.
#pragma once

#include <optional>
#include <string_view>

namespace quarzel::math {

inline constexpr double TO_RAD = 0.017453292519943295;  // pi/180
inline constexpr double TO_DEG = 57.29577951308232;     // 180/pi

float Cos_Deg(float angle);
double Cos_Deg(double angle);
float Sin_Deg(float angle);
double Sin_Deg(double angle);
float Tan_Deg(float angle);
double Tan_Deg(double angle);

// Arc cosine in degrees, 0 to 180; arguments beyond +-1 give 0 (positive)
// or 180 (negative) without calling the arc function.
float Acos_Deg(float x);
double Acos_Deg(double x);
// Arc sine in degrees, -90 to 90; arguments beyond +-1 give 90 (positive)
// or -90 (negative).
float Asin_Deg(float x);
double Asin_Deg(double x);
float Atan_Deg(float x);
double Atan_Deg(double x);
// Angle of the point (x, y) in degrees, -180 to 180: ordinate first.
float Atan2_Deg(float y, float x);
double Atan2_Deg(double y, double x);

// Angle of the point (x, y) with a dead zone of 1.0E-5 around the origin
// (angle 0 there).  The angle is in radians, in degrees when deg is given
// (only its presence counts).
void Polar_Angle(float y, float x, float& angle,
                 std::optional<std::string_view> deg = std::nullopt);
void Polar_Angle(double y, double x, double& angle,
                 std::optional<std::string_view> deg = std::nullopt);

// Bessel functions of the first kind: J0(x), J1(x) and Jn(x).  For a
// negative order Jn gives (-1)^n J(-n)(x); where its downward recurrence
// overflows (x far below the order) Jn gives the leading term of the power
// series.
float Bessel_J0(float x);
float Bessel_J1(float x);
float Bessel_Jn(int n, float x);

}  // namespace quarzel::math
