// The two tables of the Pearson VII constants: R(m) = Gamma(m)/Gamma(m - 1/2)
// and its derivative R'(m) at m = 0.60, 0.62, ..., 1.62 (entry i, from 0,
// at m = 0.60 + 0.02 i).
#pragma once

namespace engine::profile::data {

inline constexpr int PEARSON_TABLE_SIZE = 52;

extern const float Pearson_R[PEARSON_TABLE_SIZE];
extern const float Pearson_dR[PEARSON_TABLE_SIZE];

}  // namespace engine::profile::data
