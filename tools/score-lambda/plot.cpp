#include "plot.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "number_text.hpp"
#include "report.hpp"

namespace score_lambda_cli {
namespace {

// Page and panel geometry, in SVG user units.
constexpr double kWidth = 960, kHeight = 590;
constexpr double kLeft = 90, kRight = 930;           // plot area, horizontally
constexpr double kCurveTop = 80, kCurveBottom = 440;  // (inverse sum - 1) panel
constexpr double kSignTop = 462, kSignBottom = 492;   // determinant sign strip
constexpr double kTickLabelY = 512, kAxisLabelY = 540;
// Coordinates are written to a hundredth of a unit; numbers for a person to
// read (tick labels, lambda, bounds) to four significant digits.
constexpr int kCoordinateDecimals = 2;
constexpr int kLabelDigits = 4;

// The y axis is symmetric-logarithmic: y maps to sign(y) log10(1 + |y| / c),
// linear for |y| well below c and logarithmic above, so values near 0 and
// the poles of the inverse sum show on one axis. Beyond kClip the curve is
// drawn at the edge.
constexpr double kSymlogLinear = 1e-2;
constexpr double kClip = 1e3;
// Decades labelled on the y axis (and their negatives).
constexpr double kYTicks[] = {1e-1, 1, 1e1, 1e2, 1e3};
// About this many labelled ticks on the x axis.
constexpr int kXTickTarget = 8;
// Status under the title for a lambda found only by rounding.
constexpr const char *kUndeterminedStatus = "no lambda: undetermined, an all-zero row or column";
// Longest status text under the title.
constexpr std::size_t kMaxSubtitleChars = 140;
// Relative slack that lets the last x tick land on the upper bound itself.
constexpr double kTickSlack = 1e-9;
// Narrowest run of one determinant sign, in user units, that gets a label.
constexpr double kMinLabelledRun = 40;
// Labels of refused roots stack in this many rows of this height above the
// axis; a label that fits in no row beside its neighbours moves right, with
// a leader line back to its mark.
constexpr int kLabelRows = 4;
constexpr double kLabelRowHeight = 14;
// Width of one character of 11-unit text, for laying labels out, and the
// least gap between two labels of a row.
constexpr double kLabelCharWidth = 6.2;
constexpr double kLabelGap = 6;
// Longest title line, in characters of the 16-unit bold title; a longer
// name is broken over several lines (at '/' where it can be).
constexpr std::size_t kTitleLineChars = 88;
constexpr double kTitleLineHeight = 20;
// Colours of the determinant's sign, in the strip and in the legend.
constexpr const char *kPositiveColour = "#9ecae1";
constexpr const char *kNegativeColour = "#fdae6b";
constexpr const char *kZeroColour = "#ccc";
constexpr const char *kPoleColour = "#9467bd";

// The y axis transform, before scaling to the panel.
double symlog(double y) {
  double t = std::log10(1 + std::fabs(y) / kSymlogLinear);
  return y < 0 ? -t : t;
}

const double kSymlogMax = symlog(kClip);

struct Frame {
  double upper;  // lambda at the right edge; the left edge is lambda 0
  double x(double lambda) const { return kLeft + (kRight - kLeft) * lambda / upper; }
  double y(double value) const {
    double t = symlog(std::clamp(value, -kClip, kClip));
    return (kCurveTop + kCurveBottom) / 2 - (kCurveBottom - kCurveTop) / 2 * t / kSymlogMax;
  }
};

struct Sample {
  double lambda;
  double f;    // inverse sum - 1
  double det;  // determinant of exp(lambda S)
};

// A coordinate for the SVG, to a hundredth of a unit.
std::string num(double v) { return fixed(v, kCoordinateDecimals); }

// A number for a person to read: a tick label, lambda, a bound.
std::string label(double v) { return significant(v, kLabelDigits); }

// `text` made safe as SVG character data: markup characters escaped,
// control characters dropped.
std::string xml_text(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  }
  return out;
}

// A tick spacing of 1, 2 or 5 times a power of ten giving about
// kXTickTarget ticks over (0, upper].
double tick_step(double upper) {
  double raw = upper / kXTickTarget;
  double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * decade >= raw) return m * decade;
  return 10 * decade;
}

// True when the curve must not be joined from a to b: a determinant zero
// (a pole of the inverse sum) lies between them, or either value is unusable.
bool broken_between(const Sample &a, const Sample &b, const score_lambda_result &r, int zeros) {
  if (!std::isfinite(a.f) || !std::isfinite(b.f)) return true;
  if ((a.det > 0) != (b.det > 0)) return true;
  for (int k = 0; k < zeros; k++)
    if (r.zeros[k] > a.lambda && r.zeros[k] <= b.lambda) return true;
  return false;
}

// `name` broken into lines of at most kTitleLineChars characters, after a
// '/' where one falls in the second half of a line.
std::vector<std::string> title_lines(const std::string &name) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (name.size() - start > kTitleLineChars) {
    std::size_t cut = name.rfind('/', start + kTitleLineChars - 1);
    if (cut == std::string::npos || cut < start + kTitleLineChars / 2)
      cut = start + kTitleLineChars;
    else
      cut++;  // keep the '/' on the first line
    lines.push_back(name.substr(start, cut - start));
    start = cut;
  }
  lines.push_back(name.substr(start));
  return lines;
}

// A label to place above the axis at `x` (its centre), `text` long.
struct Label {
  double x;
  std::string text;
  double placed_x = 0;
  int row = 0;
};

// Places labels (sorted by x) in rows so that no two overlap: each goes to
// the lowest row with room at its own x, else, moved right, to the row that
// ends first.
void lay_out(std::vector<Label> *labels) {
  double row_end[kLabelRows];
  for (double &end : row_end) end = -1e300;
  for (Label &l : *labels) {
    const double half = kLabelCharWidth * static_cast<double>(l.text.size()) / 2;
    int row = -1;
    for (int k = 0; k < kLabelRows && row < 0; k++)
      if (l.x - half >= row_end[k] + kLabelGap) row = k;
    if (row >= 0) {
      l.placed_x = l.x;
    } else {
      row = static_cast<int>(std::min_element(row_end, row_end + kLabelRows) - row_end);
      l.placed_x = row_end[row] + kLabelGap + half;
    }
    l.row = row;
    row_end[row] = l.placed_x + half;
  }
}

}  // namespace

std::optional<std::string> plot_svg(const std::string &title, const ScoreMatrix &m,
                                    const score_lambda_result &r, std::string *error) {
  if (!(r.upper_bound > 0) || !std::isfinite(r.upper_bound)) {
    *error = std::string("no search range to draw (") + score_lambda_status_message(r.status) + ")";
    return std::nullopt;
  }
  const Frame frame{r.upper_bound};
  const int zeros = r.status == SCORE_LAMBDA_TOO_MANY_ZEROS
                        ? 0
                        : std::min(r.det_zeros, SCORE_LAMBDA_MAX_ZEROS_LISTED);

  std::vector<double> lambdas;
  for (int k = 1; k <= kPlotSamples; k++) lambdas.push_back(r.upper_bound * k / kPlotSamples);
  if (r.status == SCORE_LAMBDA_OK) lambdas.push_back(r.lambda);
  for (int k = 0; k < r.n_candidates; k++) lambdas.push_back(r.candidates[k].lambda);
  std::sort(lambdas.begin(), lambdas.end());
  lambdas.erase(std::unique(lambdas.begin(), lambdas.end()), lambdas.end());

  std::vector<Sample> samples;
  for (double lambda : lambdas) {
    if (!(lambda > 0 && lambda <= r.upper_bound)) continue;
    double sum = 0, det = 0;
    score_lambda_status status = score_lambda_evaluate(m.scores.data(), m.n, lambda, &sum, &det);
    if (status != SCORE_LAMBDA_OK) {
      *error = std::string("evaluation at lambda = ") + label(lambda) + " failed (" +
               score_lambda_status_message(status) + ")";
      return std::nullopt;
    }
    samples.push_back({lambda, sum - 1, det});
  }

  // A name too long for one line takes more lines; the rest of the page
  // moves down by as many.
  const std::vector<std::string> names = title_lines(title);
  const double shift = kTitleLineHeight * static_cast<double>(names.size() - 1);
  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
         num(kHeight + shift) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight + shift) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  std::string status = has_lambda(r)                ? "lambda = " + label(r.lambda)
                       : r.status == SCORE_LAMBDA_OK ? std::string(kUndeterminedStatus)
                                                     : std::string("no lambda: ") +
                                                           score_lambda_status_message(r.status);
  if (r.status == SCORE_LAMBDA_NO_ROOT)
    status += " (" + std::to_string(r.candidates_found) + " rejected)";
  if (status.size() > kMaxSubtitleChars) status = status.substr(0, kMaxSubtitleChars) + "...";
  for (std::size_t k = 0; k < names.size(); k++)
    svg += "<text x=\"" + num(kLeft) + "\" y=\"" + num(28 + kTitleLineHeight * k) +
           "\" font-size=\"16\" font-weight=\"bold\">" + xml_text(names[k]) +
           (k + 1 == names.size() ? ":" : "") + "</text>\n";
  svg += "<g transform=\"translate(0," + num(shift) + ")\">\n";
  svg += "<text x=\"" + num(kLeft) + "\" y=\"50\">inverse sum of exp(lambda S) minus 1, over (0, " +
         label(r.upper_bound) + "]; " + xml_text(status) + "; " +
         std::to_string(r.det_zeros) + " determinant zero" + (r.det_zeros == 1 ? "" : "s") +
         "</text>\n";

  // Axes and grid: y decades, x ticks.
  svg += "<g stroke=\"#ddd\" stroke-width=\"1\">\n";
  for (double t : kYTicks)
    for (double v : {t, -t})
      svg += "<line x1=\"" + num(kLeft) + "\" x2=\"" + num(kRight) + "\" y1=\"" +
             num(frame.y(v)) + "\" y2=\"" + num(frame.y(v)) + "\"/>\n";
  svg += "</g>\n";
  svg += "<g font-size=\"11\" text-anchor=\"end\">\n";
  svg += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(frame.y(0) + 4) + "\">0</text>\n";
  for (double t : kYTicks)
    for (double v : {t, -t})
      svg += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(frame.y(v) + 4) + "\">" + label(v) +
             "</text>\n";
  svg += "</g>\n";
  svg += "<text transform=\"translate(24," + num((kCurveTop + kCurveBottom) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">inverse sum - 1 (symmetric log, clipped at " +
         label(kClip) + ")</text>\n";

  const double step = tick_step(r.upper_bound);
  svg += "<g font-size=\"11\" text-anchor=\"middle\">\n";
  for (int k = 0; k * step <= r.upper_bound * (1 + kTickSlack); k++) {
    double x = frame.x(k * step);
    svg += "<line x1=\"" + num(x) + "\" x2=\"" + num(x) + "\" y1=\"" + num(kSignBottom) +
           "\" y2=\"" + num(kSignBottom + 5) + "\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(kTickLabelY) + "\">" + label(k * step) +
           "</text>\n";
  }
  svg += "</g>\n";
  svg += "<text x=\"" + num((kLeft + kRight) / 2) + "\" y=\"" + num(kAxisLabelY) +
         "\" text-anchor=\"middle\">lambda</text>\n";

  svg += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kCurveTop) + "\" width=\"" +
         num(kRight - kLeft) + "\" height=\"" + num(kCurveBottom - kCurveTop) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  svg += "<line x1=\"" + num(kLeft) + "\" x2=\"" + num(kRight) + "\" y1=\"" + num(frame.y(0)) +
         "\" y2=\"" + num(frame.y(0)) + "\" stroke=\"#888\"/>\n";

  // Determinant sign strip: one coloured run per stretch of equal sign.
  svg += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num((kSignTop + kSignBottom) / 2 + 4) +
         "\" text-anchor=\"end\" font-size=\"11\">sign of det</text>\n";
  double run_start = 0;
  for (std::size_t k = 0; k < samples.size(); k++) {
    int sign = samples[k].det > 0 ? 1 : samples[k].det < 0 ? -1 : 0;
    bool last = k + 1 == samples.size();
    int next = last ? 2 : (samples[k + 1].det > 0 ? 1 : samples[k + 1].det < 0 ? -1 : 0);
    if (next == sign) continue;
    double end = samples[k].lambda;
    const char *colour = sign > 0 ? kPositiveColour : sign < 0 ? kNegativeColour : kZeroColour;
    svg += "<rect x=\"" + num(frame.x(run_start)) + "\" y=\"" + num(kSignTop) + "\" width=\"" +
           num(std::max(frame.x(end) - frame.x(run_start), 0.5)) + "\" height=\"" +
           num(kSignBottom - kSignTop) + "\" fill=\"" + colour + "\"/>\n";
    if (frame.x(end) - frame.x(run_start) > kMinLabelledRun)
      svg += "<text x=\"" + num((frame.x(run_start) + frame.x(end)) / 2) + "\" y=\"" +
             num((kSignTop + kSignBottom) / 2 + 4) + "\" text-anchor=\"middle\" font-size=\"11\">" +
             (sign > 0 ? "+" : sign < 0 ? "-" : "0") + "</text>\n";
    run_start = end;
  }
  svg += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kSignTop) + "\" width=\"" +
         num(kRight - kLeft) + "\" height=\"" + num(kSignBottom - kSignTop) +
         "\" fill=\"none\" stroke=\"black\"/>\n";

  // Determinant zeros.
  for (int k = 0; k < zeros; k++) {
    double x = frame.x(r.zeros[k]);
    svg += "<line x1=\"" + num(x) + "\" x2=\"" + num(x) + "\" y1=\"" + num(kCurveTop) +
           "\" y2=\"" + num(kSignBottom) +
           "\" stroke=\"#555\" stroke-dasharray=\"4 3\"><title>determinant zero at " +
           label(r.zeros[k]) + "</title></line>\n";
  }

  // The curve, lifted off the page across poles and unusable values.
  svg += "<path fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"1.5\" d=\"";
  bool pen_down = false;
  for (std::size_t k = 0; k < samples.size(); k++) {
    if (!std::isfinite(samples[k].f)) {
      pen_down = false;
      continue;
    }
    if (k > 0 && broken_between(samples[k - 1], samples[k], r, zeros)) pen_down = false;
    svg += (pen_down ? "L" : "M") + num(frame.x(samples[k].lambda)) + "," +
           num(frame.y(samples[k].f)) + " ";
    pen_down = true;
  }
  svg += "\"/>\n";

  // Refused roots: a cross on the axis for a negative probability or a
  // refinement that stalled, a vertical bar for a pole; labels laid out so
  // that they do not overlap.
  std::vector<Label> labels;
  for (int k = 0; k < r.n_candidates; k++) {
    const score_lambda_candidate &c = r.candidates[k];
    double x = frame.x(c.lambda), y = frame.y(0);
    if (c.side == SCORE_LAMBDA_SIDE_POLE) {
      svg += "<line x1=\"" + num(x) + "\" x2=\"" + num(x) + "\" y1=\"" + num(y - 9) +
             "\" y2=\"" + num(y + 9) + "\" stroke=\"" + kPoleColour +
             "\" stroke-width=\"3\"><title>pole at " + label(c.lambda) + "</title></line>\n";
    } else {
      svg += "<path d=\"M" + num(x - 5) + "," + num(y - 5) + " L" + num(x + 5) + "," +
             num(y + 5) + " M" + num(x - 5) + "," + num(y + 5) + " L" + num(x + 5) + "," +
             num(y - 5) + "\" stroke=\"#d62728\" stroke-width=\"2\"/>\n";
    }
    std::string why = c.side == SCORE_LAMBDA_SIDE_POLE ? "pole"
                      : c.letter < 0                  ? "stalled"
                                                      : std::string(c.side == 0 ? "p" : "q") + "[" +
                                           letter_name(m, c.letter) + "] < 0";
    labels.push_back({x, why});
  }
  std::stable_sort(labels.begin(), labels.end(),
                   [](const Label &a, const Label &b) { return a.x < b.x; });
  lay_out(&labels);
  for (const Label &l : labels) {
    const double y = frame.y(0) - 10 - kLabelRowHeight * l.row;
    if (l.placed_x != l.x)
      svg += "<line x1=\"" + num(l.x) + "\" x2=\"" + num(l.placed_x) + "\" y1=\"" +
             num(frame.y(0) - 6) + "\" y2=\"" + num(y + 2) +
             "\" stroke=\"#d62728\" stroke-width=\"0.6\"/>\n";
    svg += "<text x=\"" + num(l.placed_x) + "\" y=\"" + num(y) +
           "\" text-anchor=\"middle\" fill=\"" + (l.text == "pole" ? kPoleColour : "#d62728") +
           "\" font-size=\"11\">" + xml_text(l.text) + "</text>\n";
  }
  if (has_lambda(r)) {
    double x = frame.x(r.lambda);
    svg += "<line x1=\"" + num(x) + "\" x2=\"" + num(x) + "\" y1=\"" + num(kCurveTop) +
           "\" y2=\"" + num(kCurveBottom) + "\" stroke=\"#2ca02c\" stroke-width=\"1.5\"/>\n";
    svg += "<circle cx=\"" + num(x) + "\" cy=\"" + num(frame.y(0)) +
           "\" r=\"5\" fill=\"#2ca02c\"/>\n";
    svg += "<text x=\"" + num(x + 8) + "\" y=\"" + num(frame.y(0) - 10) +
           "\" fill=\"#2ca02c\">lambda = " + label(r.lambda) + "</text>\n";
  }

  // Legend: one row per mark, then the sign strip's colours.
  const double lx = kRight - 262, ly = kCurveTop + 16, row = 16;
  svg += "<g font-size=\"11\">\n";
  svg += "<rect x=\"" + num(lx - 8) + "\" y=\"" + num(ly - 12) +
         "\" width=\"258\" height=\"" + num(6 * row + 4) +
         "\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#aaa\"/>\n";
  auto text_at = [&](int k, const std::string &text) {
    svg += "<text x=\"" + num(lx + 26) + "\" y=\"" + num(ly + row * k) + "\">" + text + "</text>\n";
  };
  svg += "<line x1=\"" + num(lx) + "\" x2=\"" + num(lx + 20) + "\" y1=\"" + num(ly - 4) +
         "\" y2=\"" + num(ly - 4) + "\" stroke=\"#1f77b4\" stroke-width=\"1.5\"/>\n";
  text_at(0, "inverse sum - 1");
  svg += "<line x1=\"" + num(lx) + "\" x2=\"" + num(lx + 20) + "\" y1=\"" + num(ly + row - 4) +
         "\" y2=\"" + num(ly + row - 4) + "\" stroke=\"#555\" stroke-dasharray=\"4 3\"/>\n";
  text_at(1, "determinant zero");
  svg += "<circle cx=\"" + num(lx + 10) + "\" cy=\"" + num(ly + 2 * row - 4) +
         "\" r=\"4\" fill=\"#2ca02c\"/>\n";
  text_at(2, "accepted lambda");
  const double cy = ly + 3 * row - 4;
  svg += "<path d=\"M" + num(lx + 6) + "," + num(cy - 4) + " L" + num(lx + 14) + "," + num(cy + 4) +
         " M" + num(lx + 6) + "," + num(cy + 4) + " L" + num(lx + 14) + "," + num(cy - 4) +
         "\" stroke=\"#d62728\" stroke-width=\"2\"/>\n";
  text_at(3, "refused root (negative probability, stalled)");
  svg += "<line x1=\"" + num(lx + 10) + "\" x2=\"" + num(lx + 10) + "\" y1=\"" +
         num(ly + 4 * row - 11) + "\" y2=\"" + num(ly + 4 * row + 3) + "\" stroke=\"" +
         kPoleColour + "\" stroke-width=\"3\"/>\n";
  text_at(4, "pole of the inverse sum (det E = 0)");
  svg += "<rect x=\"" + num(lx) + "\" y=\"" + num(ly + 5 * row - 10) +
         "\" width=\"9\" height=\"10\" fill=\"" + kPositiveColour + "\"/>\n";
  svg += "<rect x=\"" + num(lx + 11) + "\" y=\"" + num(ly + 5 * row - 10) +
         "\" width=\"9\" height=\"10\" fill=\"" + kNegativeColour + "\"/>\n";
  text_at(5, "sign of det: positive, negative");
  svg += "</g>\n";
  svg += "</g>\n</svg>\n";  // the shifted body
  return svg;
}

}  // namespace score_lambda_cli
