// The plot's layout: refused roots drawn by kind, labels that do not
// overlap however crowded the roots, the legend's colours, long titles kept
// whole.
#include "plot.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "matrix_file.hpp"
#include "score_lambda/score_lambda.h"

namespace {

using score_lambda_cli::plot_svg;

// +5/-4 nucleotides, solved, with refused roots of every kind put in close
// together near the left end of its range.
struct Crowded {
  score_lambda_cli::ScoreMatrix m;
  score_lambda_result r{};
  Crowded() {
    m.n = 4;
    m.letters = {"A", "C", "G", "T"};
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) m.scores.push_back(i == j ? 5 : -4);
    EXPECT_EQ(score_lambda_solve(m.scores.data(), 4, nullptr, &r), SCORE_LAMBDA_OK);
    const int sides[] = {SCORE_LAMBDA_SIDE_POLE, SCORE_LAMBDA_SIDE_STALLED, 0, 1, 0, 1};
    r.status = SCORE_LAMBDA_NO_ROOT;
    r.n_candidates = r.candidates_found = 6;
    for (int k = 0; k < 6; k++) {
      score_lambda_candidate &c = r.candidates[k];
      c.lambda = r.upper_bound * (0.01 + 0.004 * k);
      c.side = sides[k];
      c.letter = sides[k] < 0 ? -1 : k % 4;
      c.probability = sides[k] < 0 ? 0 : -0.5;
      c.inverse_sum = 1;
    }
  }
};

struct Placed {
  double left, right, y;
  std::string text;
};

// The <text> elements of `svg` whose attributes, after x and y, are
// `attributes`: their x, y and character data.
struct Text {
  double x, y;
  std::string content;
};
std::vector<Text> texts_with(const std::string &svg, const std::string &attributes) {
  std::vector<Text> out;
  const std::string open = "<text x=\"";
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const std::size_t x_end = svg.find('"', at + open.size());
    const std::size_t y_start = svg.find("y=\"", x_end) + 3;
    const std::size_t y_end = svg.find('"', y_start);
    const std::size_t close = svg.find('>', y_end);
    if (svg.compare(y_end + 1, close - y_end - 1, attributes) != 0) continue;
    const std::size_t content_end = svg.find("</text>", close);
    out.push_back({std::stod(svg.substr(at + open.size(), x_end - at - open.size())),
                   std::stod(svg.substr(y_start, y_end - y_start)),
                   svg.substr(close + 1, content_end - close - 1)});
  }
  return out;
}

// The small labels of refused roots, with the span each covers (laid out
// at the plot's own estimate of a character's width).
std::vector<Placed> root_labels(const std::string &svg) {
  std::vector<Placed> out;
  for (const char *colour : {"#d62728", "#9467bd"})
    for (const Text &t : texts_with(svg, std::string(" text-anchor=\"middle\" fill=\"") + colour +
                                             "\" font-size=\"11\"")) {
      std::string shown = t.content;
      for (std::size_t lt; (lt = shown.find("&lt;")) != std::string::npos;) shown.replace(lt, 4, "<");
      const double half = 6.2 * static_cast<double>(shown.size()) / 2;
      out.push_back({t.x - half, t.x + half, t.y, shown});
    }
  std::sort(out.begin(), out.end(), [](const Placed &a, const Placed &b) {
    return a.left + a.right < b.left + b.right;
  });
  return out;
}

TEST(Plot, CrowdedRootsGetLabelsThatDoNotOverlap) {
  Crowded c;
  std::string error;
  auto svg = plot_svg("crowded", c.m, c.r, &error);
  ASSERT_TRUE(svg) << error;
  std::vector<Placed> labels = root_labels(*svg);
  ASSERT_EQ(labels.size(), 6u) << *svg;
  std::vector<std::string> texts;
  for (const Placed &l : labels) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"pole", "stalled", "p[G] < 0", "q[T] < 0",
                                             "p[A] < 0", "q[C] < 0"}));
  for (std::size_t a = 0; a < labels.size(); a++)
    for (std::size_t b = a + 1; b < labels.size(); b++) {
      const bool apart = labels[a].y != labels[b].y || labels[a].right <= labels[b].left ||
                         labels[b].right <= labels[a].left;
      EXPECT_TRUE(apart) << labels[a].text << " overlaps " << labels[b].text;
    }
  // A pole is a bar of its own colour, not a refused root's cross.
  EXPECT_NE(svg->find("<title>pole at "), std::string::npos);
  std::size_t crosses = 0;
  for (std::size_t at = 0; (at = svg->find("stroke=\"#d62728\" stroke-width=\"2\"", at)) !=
                           std::string::npos;
       at++)
    crosses++;
  EXPECT_EQ(crosses, 5u + 1);  // five roots and the legend's sample
}

TEST(Plot, LegendShowsTheSignColours) {
  Crowded c;
  std::string error;
  auto svg = plot_svg("legend", c.m, c.r, &error);
  ASSERT_TRUE(svg) << error;
  EXPECT_NE(svg->find(">sign of det: positive, negative</text>"), std::string::npos);
  // The legend's swatches in the strip's colours (this matrix's strip is
  // all positive, so the negative colour is the legend's alone).
  const std::string strip_positive = "height=\"30.00\" fill=\"#9ecae1\"";
  EXPECT_NE(svg->find(strip_positive), std::string::npos);
  for (const char *colour : {"#9ecae1", "#fdae6b"})
    EXPECT_NE(svg->find(std::string("width=\"9\" height=\"10\" fill=\"") + colour + "\""),
              std::string::npos)
        << colour;
}

TEST(Plot, LongTitlesAreWrappedNotCut) {
  Crowded c;
  std::string name;
  for (int k = 0; name.size() < 230; k++) name += "directory-" + std::to_string(k) + "/";
  name += "matrix.mat";
  std::string error;
  auto svg = plot_svg(name, c.m, c.r, &error);
  ASSERT_TRUE(svg) << error;
  std::string whole;
  int lines = 0;
  for (const Text &t : texts_with(*svg, " font-size=\"16\" font-weight=\"bold\"")) {
    EXPECT_LE(t.content.size(), 89u) << t.content;
    whole += t.content;
    lines++;
  }
  EXPECT_GE(lines, 3);
  EXPECT_EQ(whole, name + ":");
}

}  // namespace
