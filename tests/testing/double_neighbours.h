// The doubles next to each value of a table: where a rounding or spelling
// rule is most likely to slip, a test checks the value and both neighbours.
#ifndef GROUPSYNTH_TESTS_TESTING_DOUBLE_NEIGHBOURS_H_
#define GROUPSYNTH_TESTS_TESTING_DOUBLE_NEIGHBOURS_H_

#include <cmath>

namespace groupsynth {

// Calls check(v) for every value of `values`, then for the double next to
// it toward 0 and the one next to it toward 200 (above every written
// value), in that order.
template <class Values, class Check>
void CheckWithNeighbours(const Values& values, Check check) {
  for (const double value : values) {
    check(value);
    check(std::nextafter(value, 0.0));
    check(std::nextafter(value, 200.0));
  }
}

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_DOUBLE_NEIGHBOURS_H_
