// What a front end hears of a run besides the cells: the command line's rows,
// the history recorder, the history window, the digest. Each is told in the
// order it was added, after the result's cell was written.
#pragma once

#include "query/rank_job.h"
#include "query/run_model.h"
#include "text/text.h"

namespace qinghe {

class RunListener {
public:
    virtual ~RunListener() = default;
    virtual void RunStarted(const RunModel& run) { (void)run; }
    // keyword: from 0, the row of the list the run was started over.
    virtual void ResultSettled(const RunModel& run, int keyword, EngineId engine,
                               const KeywordResult& result) {
        (void)run, (void)keyword, (void)engine, (void)result;
    }
    virtual void ProgressChanged(const JobProgress& progress) { (void)progress; }
    virtual void Said(const Text& message) { (void)message; }
    // An engine challenged a route: route is its display text, never a password.
    virtual void RouteChallenged(const Text& route, EngineId engine) { (void)route, (void)engine; }
    virtual void RunEnded(const RunModel& run, JobEnd end, bool blocked) {
        (void)run, (void)end, (void)blocked;
    }
};

}  // namespace qinghe
