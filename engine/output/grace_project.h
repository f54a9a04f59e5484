// The Grace project file ".agr" of a pattern: one graph with the observed
// and calculated profiles, the difference curve below them and one row of
// Bragg marks per phase below the difference curve.
#pragma once

#include <string>

namespace engine::output {

// Writes and closes the file of the pattern on unit 98.
void Write_Grace_Project(int pattern, int n_reflections, float ymax, int n_points);

// The x and y tick steps: 10 for an angle or energy pattern, from 500
// doubled for time of flight, and from the intensity class doubled until
// the range holds fewer than ten steps.
int Grace_X_Tick(int uni, float range);
int Grace_Y_Tick(float ymax, float range);
// The character size of a title of length characters that fits the page
// width: 1.5 for a short title, smaller for a long one.
float Grace_Title_Size(int length);

}  // namespace engine::output
