// Arrays for the steps of a block that take them (drm/storage.h: DrmRuns),
// owned by a test instead of the program's globals.
#pragma once

#include <vector>

#include "drm/storage.h"

// A block's arrays and run tables of the test's own, not the program's, for
// the steps that take them: room for the given words after word 0 of each
// array, and for the given number of runs.
class TestRuns {
public:
    TestRuns(int room, int count)
    {
        for (int k = 0; k < 3; ++k) {
            array_[k].assign(room + 1, 0);
            residue_[k].assign(count, 0);
            words_[k].assign(count, 0);
            at_[k].assign(count, 0);
            start_[k].assign(count + 1, 0);
            runs_.array[k] = array_[k].data();
            runs_.residue[k] = residue_[k].data();
            runs_.words[k] = words_[k].data();
            runs_.at[k] = at_[k].data();
            runs_.start[k] = start_[k].data();
        }
    }
    TestRuns(const TestRuns&) = delete;
    TestRuns& operator=(const TestRuns&) = delete;

    const DrmRuns& runs() const { return runs_; }
    std::vector<double>& array(int k) { return array_[k]; }

private:
    std::vector<double> array_[3], residue_[3];
    std::vector<int> words_[3], at_[3], start_[3];
    DrmRuns runs_{};
};
