// Prometheus' text format: families of samples, each family with its help and type.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::serve {

class MetricsText {
 public:
  using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  // The # HELP and # TYPE lines of the family `name`; its samples follow.
  MetricsText& Family(std::string_view name, std::string_view type, std::string_view help);
  // name{labels} value, with the label values escaped.
  MetricsText& Sample(std::string_view name, Labels labels, double value);
  MetricsText& Sample(std::string_view name, double value) { return Sample(name, {}, value); }

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// "0.25", "10", "+Inf": a number as the format writes it, also in a label.
std::string MetricsNumber(double value);

}  // namespace orvane::serve
