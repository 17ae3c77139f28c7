#pragma once
// A figure and its baseline measured in the same iterations of a benchmark,
// so that the noise of a shared machine falls on both alike: the
// iteration's time is the figure's, and the counters give the mean of each
// and their ratio.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace owl_bench {

class Paired {
 public:
  // figure, baseline: the counters' names; per: how many runs or items one
  // measurement covers; scale and unit: how a mean is shown (1e3 "ms").
  Paired(benchmark::State& state, std::string figure, std::string baseline, double per, double scale,
         const std::string& unit)
      : state_(state),
        figure_name_(std::move(figure) + " " + unit),
        baseline_name_(std::move(baseline) + " " + unit),
        per_(per),
        scale_(scale) {}
  ~Paired() {
    const double runs = static_cast<double>(state_.iterations()) * per_;
    if (runs <= 0 || baseline_ <= 0) return;
    state_.counters[figure_name_] = figure_ / runs * scale_;
    state_.counters[baseline_name_] = baseline_ / runs * scale_;
    state_.counters["ratio"] = figure_ / baseline_;
  }
  Paired(const Paired&) = delete;
  Paired& operator=(const Paired&) = delete;

  // One iteration's seconds of each.
  void add(double figure_seconds, double baseline_seconds) {
    state_.SetIterationTime(figure_seconds);
    figure_ += figure_seconds;
    baseline_ += baseline_seconds;
  }

 private:
  benchmark::State& state_;
  std::string figure_name_, baseline_name_;
  double per_, scale_;
  double figure_ = 0, baseline_ = 0;
};

}  // namespace owl_bench
