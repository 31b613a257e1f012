#include "plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "report.hpp"

namespace score_lambda_cli {
namespace {

// Page and panel geometry, in SVG user units.
constexpr double kWidth = 960, kHeight = 590;
constexpr double kLeft = 90, kRight = 930;           // plot area, horizontally
constexpr double kCurveTop = 80, kCurveBottom = 440;  // (inverse sum - 1) panel
constexpr double kSignTop = 462, kSignBottom = 492;   // determinant sign strip
constexpr double kTickLabelY = 512, kAxisLabelY = 540;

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
// Longest status text under the title.
constexpr std::size_t kMaxSubtitleChars = 140;
// Relative slack that lets the last x tick land on the upper bound itself.
constexpr double kTickSlack = 1e-9;
// Narrowest run of one determinant sign, in user units, that gets a label.
constexpr double kMinLabelledRun = 40;
// Rejected-root labels climb in this many rows of this height, so that
// neighbours do not print over each other.
constexpr int kLabelRows = 3;
constexpr double kLabelRowHeight = 14;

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
std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// A number for a person to read: four significant digits.
std::string label(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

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

  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
         num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  std::string status = r.status == SCORE_LAMBDA_OK
                           ? "lambda = " + label(r.lambda)
                           : std::string("no lambda: ") + score_lambda_status_message(r.status);
  if (r.status == SCORE_LAMBDA_NO_ROOT)
    status += " (" + std::to_string(r.candidates_found) + " rejected)";
  if (status.size() > kMaxSubtitleChars) status = status.substr(0, kMaxSubtitleChars) + "...";
  svg += "<text x=\"" + num(kLeft) + "\" y=\"28\" font-size=\"16\" font-weight=\"bold\">" +
         xml_text(title) + ": inverse sum of exp(lambda S) minus 1, over (0, " +
         label(r.upper_bound) + "]</text>\n";
  svg += "<text x=\"" + num(kLeft) + "\" y=\"50\">" + xml_text(status) + "; " +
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
    const char *colour = sign > 0 ? "#9ecae1" : sign < 0 ? "#fdae6b" : "#ccc";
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

  // Rejected roots, then the accepted lambda.
  for (int k = 0; k < r.n_candidates; k++) {
    const score_lambda_candidate &c = r.candidates[k];
    double x = frame.x(c.lambda), y = frame.y(0);
    std::string why = c.letter < 0 ? "stalled"
                                   : std::string(c.side == 0 ? "p" : "q") + "[" +
                                         letter_name(m, c.letter) + "] < 0";
    svg += "<path d=\"M" + num(x - 5) + "," + num(y - 5) + " L" + num(x + 5) + "," + num(y + 5) +
           " M" + num(x - 5) + "," + num(y + 5) + " L" + num(x + 5) + "," + num(y - 5) +
           "\" stroke=\"#d62728\" stroke-width=\"2\"/>\n";
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(y - 10 - kLabelRowHeight * (k % kLabelRows)) +
           "\" text-anchor=\"middle\" fill=\"#d62728\" font-size=\"11\">" + xml_text(why) +
           "</text>\n";
  }
  if (r.status == SCORE_LAMBDA_OK) {
    double x = frame.x(r.lambda);
    svg += "<line x1=\"" + num(x) + "\" x2=\"" + num(x) + "\" y1=\"" + num(kCurveTop) +
           "\" y2=\"" + num(kCurveBottom) + "\" stroke=\"#2ca02c\" stroke-width=\"1.5\"/>\n";
    svg += "<circle cx=\"" + num(x) + "\" cy=\"" + num(frame.y(0)) +
           "\" r=\"5\" fill=\"#2ca02c\"/>\n";
    svg += "<text x=\"" + num(x + 8) + "\" y=\"" + num(frame.y(0) - 10) +
           "\" fill=\"#2ca02c\">lambda = " + label(r.lambda) + "</text>\n";
  }

  // Legend.
  const double lx = kRight - 232, ly = kCurveTop + 16;
  svg += "<g font-size=\"11\">\n";
  svg += "<rect x=\"" + num(lx - 8) + "\" y=\"" + num(ly - 12) +
         "\" width=\"228\" height=\"66\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#aaa\"/>\n";
  svg += "<line x1=\"" + num(lx) + "\" x2=\"" + num(lx + 20) + "\" y1=\"" + num(ly - 4) +
         "\" y2=\"" + num(ly - 4) + "\" stroke=\"#1f77b4\" stroke-width=\"1.5\"/>\n";
  svg += "<text x=\"" + num(lx + 26) + "\" y=\"" + num(ly) + "\">inverse sum - 1</text>\n";
  svg += "<line x1=\"" + num(lx) + "\" x2=\"" + num(lx + 20) + "\" y1=\"" + num(ly + 12) +
         "\" y2=\"" + num(ly + 12) + "\" stroke=\"#555\" stroke-dasharray=\"4 3\"/>\n";
  svg += "<text x=\"" + num(lx + 26) + "\" y=\"" + num(ly + 16) + "\">determinant zero</text>\n";
  svg += "<circle cx=\"" + num(lx + 10) + "\" cy=\"" + num(ly + 28) + "\" r=\"4\" fill=\"#2ca02c\"/>\n";
  svg += "<text x=\"" + num(lx + 26) + "\" y=\"" + num(ly + 32) + "\">accepted lambda</text>\n";
  svg += "<path d=\"M" + num(lx + 6) + "," + num(ly + 40) + " L" + num(lx + 14) + "," +
         num(ly + 48) + " M" + num(lx + 6) + "," + num(ly + 48) + " L" + num(lx + 14) + "," +
         num(ly + 40) + "\" stroke=\"#d62728\" stroke-width=\"2\"/>\n";
  svg += "<text x=\"" + num(lx + 26) + "\" y=\"" + num(ly + 48) +
         "\">rejected root (negative probability)</text>\n";
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace score_lambda_cli
