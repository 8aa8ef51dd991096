// drm_k, the index of the next term of the series, which drm_block and
// drm_leaves read and advance: saved where a test begins and put back when
// it ends, so that no test sees where another one left it.
#pragma once

#include "drm/series.h"

class TermIndexScope {
public:
    TermIndexScope() = default;
    ~TermIndexScope() { drm_k = saved_; }
    TermIndexScope(const TermIndexScope&) = delete;
    TermIndexScope& operator=(const TermIndexScope&) = delete;

private:
    double saved_ = drm_k;
};
