// The C++ header score_lambda.hpp over the C entries: the same figures as
// the C results (solves, statistics, gapped statistics), bit for bit, with
// missing ones empty; refused input as
// score_lambda::Error; progress from any callable, an exception thrown in
// it stopping the solve and coming out of the call once the library has
// returned.
#include "score_lambda/score_lambda.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/bundled_lambdas.hpp"
#include "support/bundled_matrix.hpp"

namespace {

namespace sl = score_lambda;
using test_support::kAminoOrder;
using test_support::read_matrix_file;

// Used both as a bad score and as a bad lambda in the refused-input table.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives one single-character name per letter, so "AB" becomes {"A", "B"}. An empty string gives an
// empty list, which the header and c_solve below both take as no names given.
std::vector<std::string> letter_names(const std::string &letters) {
  std::vector<std::string> names;
  for (char c : letters) names.emplace_back(1, c);
  return names;
}

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN equals another NaN with the same bits. A
// result that is merely close fails.
bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// The C result for the same input, with letters when given.
score_lambda_result c_solve(const std::vector<double> &scores, int n,
                            const std::vector<std::string> &letters) {
  // The pointers borrow the strings in letters, so that vector has to stay alive and unchanged
  // until the solve below returns.
  std::vector<const char *> names;
  for (const std::string &l : letters) names.push_back(l.c_str());
  score_lambda_config config;
  // Initialise before setting any field: whatever this function does not assign keeps the
  // library's default.
  score_lambda_config_init(&config);
  // An empty list is passed as a null pointer, not as the data() of an empty vector.
  config.letters = names.empty() ? nullptr : names.data();
  score_lambda_result r;
  // The returned status is dropped because callers read it from r.status.
  score_lambda_solve_with(scores.data(), n, &config, &r);
  return r;
}

// The expected status and the expected ok() are separate columns because they can disagree: the
// undetermined case has Status::ok and yet ok() is false.
struct SolveCase {
  const char *label;
  std::vector<double> scores;
  std::string letters;  // "" for none
  sl::Status status;
  bool ok;
};

// Covers a plain success, a search that ends without a root, a rejected matrix, an undetermined
// answer and a fatal one, so that both the filled and the empty state of the optional fields are
// met. Every matrix must be square, since the test derives n from the number of scores.
std::vector<SolveCase> solve_cases() {
  return {
      {"BLOSUM62", read_matrix_file("BLOSUM62", kAminoOrder), kAminoOrder, sl::Status::ok, true},
      {"PAM250: refused roots", read_matrix_file("PAM250", kAminoOrder), kAminoOrder,
       sl::Status::no_root, false},
      {"column without a negative score", {1, -1, 1, -1}, "AB", sl::Status::rejected, false},
      {"all-zero row and column: undetermined",
       {0, 0, 0, 0, 0, 0, 5, -4, -4, -4, 0, -4, 5, -4, -4, 0, -4, -4, 5, -4, 0, -4, -4, -4, 5},
       "", sl::Status::ok, false},
      {"n = 1, zero: fatal", {0}, "", sl::Status::fatal, false},
  };
}

// Every field of the C result, in the header's terms.
TEST(CxxHeader, SolveGivesTheCResult) {
  for (const SolveCase &c : solve_cases()) {
    SCOPED_TRACE(c.label);
    // Recovers n from the cell count, 400 scores giving 20 and 25 giving 5. Rounding rather than
    // truncating keeps a square root that lands just below a whole number from losing one.
    const int n = static_cast<int>(std::lround(std::sqrt(c.scores.size())));
    sl::Settings settings;
    settings.letters = letter_names(c.letters);
    sl::Solution s = sl::solve(c.scores, settings);
    score_lambda_result r = c_solve(c.scores, n, settings.letters);

    EXPECT_EQ(s.status, c.status);
    // Ties the numeric values of the header's enumerators to those of the C enum; reordering
    // either one alone would fail here.
    EXPECT_EQ(static_cast<int>(s.status), static_cast<int>(r.status));
    EXPECT_EQ(s.ok(), c.ok);
    EXPECT_EQ(s.message, r.message);
    EXPECT_EQ(s.n, n);
    EXPECT_EQ(s.letters, settings.letters);
    // Presence follows the status and not ok(), so the undetermined case still carries a lambda.
    ASSERT_EQ(s.lambda.has_value(), r.status == SCORE_LAMBDA_OK);
    if (s.lambda) {
      EXPECT_TRUE(same_bits(*s.lambda, r.lambda));
    }
    EXPECT_EQ(s.undetermined, r.undetermined != 0);
    // The C result has no separate flag for a missing bound. A bound that is not above 0 counts as
    // none, and the header has to turn it into an empty optional.
    EXPECT_EQ(s.upper_bound.has_value(), r.upper_bound > 0);
    EXPECT_EQ(s.det_zeros, r.det_zeros);
    // Fatal on mismatch, because the loop after it indexes both lists up to det_zeros.
    ASSERT_EQ(s.zeros.size(), static_cast<std::size_t>(r.det_zeros));
    for (int z = 0; z < r.det_zeros; z++) EXPECT_TRUE(same_bits(s.zeros[z], r.zeros[z]));
    EXPECT_EQ(s.rejected_letter.has_value(), r.status == SCORE_LAMBDA_REJECTED);
    if (s.rejected_letter) {
      EXPECT_EQ(*s.rejected_letter, r.letter);
    }
    EXPECT_EQ(s.evaluations, r.evaluations);
    // The probabilities exist only when the status is ok; otherwise both vectors must be empty.
    // For the undetermined 5 x 5 matrix that still means five entries each.
    const std::size_t letters = r.status == SCORE_LAMBDA_OK ? static_cast<std::size_t>(n) : 0;
    ASSERT_EQ(s.p.size(), letters);
    ASSERT_EQ(s.q.size(), letters);
    for (std::size_t i = 0; i < letters; i++)
      EXPECT_TRUE(same_bits(s.p[i], r.p[i]) && same_bits(s.q[i], r.q[i])) << i;
    EXPECT_EQ(s.relative_entropy.has_value(), r.status == SCORE_LAMBDA_OK);
    EXPECT_EQ(s.expected_score.has_value(), r.status == SCORE_LAMBDA_OK);
    if (s.relative_entropy) {
      EXPECT_TRUE(same_bits(*s.relative_entropy, r.relative_entropy));
    }
    // The number of candidates found and the number listed are separate fields of the C result, so
    // the list is measured against n_candidates and not against this count.
    EXPECT_EQ(s.candidates_found, r.candidates_found);
    ASSERT_EQ(s.candidates.size(), static_cast<std::size_t>(r.n_candidates));
  }
}

// PAM250's refused roots: a negative probability names its letter, a pole
// has none, and each sentence names letters as given.
TEST(CxxHeader, CandidatesSayWhyTheyWereRefused) {
  sl::Settings settings;
  settings.letters = letter_names(kAminoOrder);
  sl::Solution s = sl::solve(read_matrix_file("PAM250", kAminoOrder), settings);
  // Fatal on mismatch, since the references below need at least two entries.
  ASSERT_EQ(s.candidates.size(), 5u);
  const sl::Candidate &first = s.candidates[0], &pole = s.candidates[1];
  EXPECT_EQ(first.kind, sl::Candidate::Kind::negative_probability);
  EXPECT_EQ(first.letter, 0);
  // Side 1 is the q side: with letter 0 named A, the sentence has to speak of q[A].
  EXPECT_EQ(first.side, 1);
  ASSERT_TRUE(first.probability);
  EXPECT_LT(*first.probability, 0);
  EXPECT_NE(first.description.find("q[A]"), std::string::npos) << first.description;
  EXPECT_EQ(pole.kind, sl::Candidate::Kind::pole);
  EXPECT_FALSE(pole.letter || pole.side || pole.probability);
  EXPECT_NE(pole.description.find("pole"), std::string::npos) << pole.description;
}

// Runs each refused call in turn and expects the same exception type with status bad_input,
// whether the fault lies in the matrix, the names, the frequencies or a helper's argument.
TEST(CxxHeader, RefusedInputThrowsOneErrorType) {
  const std::vector<double> two = {1, -1, -1, 1};
  const struct {
    const char *label;
    // The call is wrapped so that it runs inside the try block of the loop; made while the table
    // was being built, it would throw before any handler was in place.
    std::function<void()> call;
    // Positions in the messages count from 0: the last of four scores is "row 1, column 1", and
    // the second matrix of a batch is "matrix 1".
    const char *message;  // a part of what()
  } cases[] = {
      {"7 scores", [] { sl::solve(std::vector<double>(7, 1.0)); }, "7 scores are not n x n"},
      {"no scores", [] { sl::solve(std::vector<double>{}); }, "0 scores are not n x n"},
      {"65 x 65", [] { sl::solve(std::vector<double>(65 * 65, 1.0)); },
       "alphabet size 65 is outside 1..64"},
      {"pointer and n = 0", [&] { sl::solve(two.data(), 0); }, "alphabet size 0"},
      {"null pointer", [] { sl::solve(nullptr, 2); }, "pointer is null"},
      {"NaN score", [] { sl::solve({1, -1, -1, kNaN}); }, "row 1, column 1 is not a number"},
      {"three names for two letters",
       [&] {
         sl::Settings s;
         s.letters = {"A", "B", "C"};
         sl::solve(two, s);
       },
       "3 letter names for 2 letters"},
      {"solve_many: a matrix not square", [&] { sl::solve_many({two, {1, 2, 3}}); },
       "matrix 1: 3 scores"},
      {"solve_many: a NaN in the second", [&] { sl::solve_many({two, {1, kNaN, -1, 1}}); },
       "matrix 1: score at row 0, column 1"},
      {"statistics: frequencies short", [&] { sl::statistics(two, {1}, {0.5, 0.5}); },
       "1 and 2 frequencies for 2 letters"},
      {"statistics: frequencies off 1",
       [&] { sl::statistics(two, {0.5, 0.6}, {0.5, 0.5}, {"X", "Y"}); }, "sum"},
      {"joint: lambda NaN", [&] { sl::joint(two, kNaN, {0.5, 0.5}, {0.5, 0.5}); }, "finite"},
      {"evaluate: lambda NaN", [&] { sl::evaluate(two, kNaN); }, "evaluate"},
      {"bit score: K = 0", [] { sl::bit_score(0.3, 0, 10); }, "bit score"},
      {"E-value: m = 0", [] { sl::evalue(0.3, 0.1, 10, 0, 100); }, "E-value"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.call();
      // Reached only when the call returns normally. An exception of another type is not caught
      // here either, so it cannot pass as a refusal.
      ADD_FAILURE() << "no exception";
    } catch (const sl::Error &e) {
      EXPECT_EQ(e.status(), sl::Status::bad_input);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Here the scores and lambda are finite and the failure comes from the computation, so the Error
// must carry fatal where the refused inputs above carry bad_input.
TEST(CxxHeader, EvaluateCarriesAFatalStatus) {
  // exp(lambda * -1e6) underflows to 0 in the only row.
  try {
    sl::evaluate({-1e6}, 1);
    ADD_FAILURE() << "no exception";
  } catch (const sl::Error &e) {
    EXPECT_EQ(e.status(), sl::Status::fatal);
  }
}

// Any callable: one returning bool may stop, one returning nothing only
// watches; neither changes the lambda.
TEST(CxxHeader, ProgressTakesAnyCallable) {
  const std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  // The baseline without a callback, against which the watched solve is compared.
  const sl::Solution plain = sl::solve(blosum62);

  long long last = 0;
  sl::Settings watching;
  // The callable returns nothing, so on_progress has to supply the answer to go on. It holds a
  // reference to last, which must outlive the solve.
  watching.on_progress([&last](long long done, long long) { last = done; });
  sl::Solution watched = sl::solve(blosum62, watching);
  EXPECT_TRUE(same_bits(*watched.lambda, *plain.lambda));
  // Holds only if a final call reports the full count; a last report made some evaluations before
  // the end would leave last too small.
  EXPECT_EQ(last, test_support::kBlosum62Evaluations);

  // A function object with state, to show that the callable need not be a lambda. With at = 100 it
  // answers true up to 99 and false from the first report of 100 or more.
  struct StopAt {
    long long at;
    bool operator()(long long done, long long) const { return done < at; }
  };
  sl::Settings stopping;
  stopping.on_progress(StopAt{100});
  sl::Solution stopped = sl::solve(blosum62, stopping);
  // Stopping by returning false is an ordinary outcome: solve returns a Solution with status
  // cancelled and no lambda, and nothing is thrown.
  EXPECT_EQ(stopped.status, sl::Status::cancelled);
  EXPECT_FALSE(stopped.lambda);
  EXPECT_NE(stopped.message.find("cancelled"), std::string::npos) << stopped.message;
}

// Deliberately not derived from std::exception, so the tests show that the callable's own type
// comes out, with its contents, and not an sl::Error or a generic wrapper.
struct Interrupted {
  long long done;
};

// The callable's exception does not cross the library: the solve stops at
// that call, the library returns, and the exception comes out of solve; the
// callable is not called again, and the next solve is as before.
TEST(CxxHeader, ExceptionInProgressStopsTheSolveAndIsRethrown) {
  const std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  int calls = 0;
  sl::Settings settings;
  settings.progress = [&calls](long long done, long long) -> bool {
    calls++;
    // Throws at the first report of 200 or more, well into the solve, so that there is work under
    // way to be abandoned.
    if (done >= 200) throw Interrupted{done};
    return true;
  };
  try {
    sl::solve(blosum62, settings);
    ADD_FAILURE() << "no exception";
  } catch (const Interrupted &e) {
    EXPECT_GE(e.done, 200);
    // The throw happens at the first report from 200 on, so this bounds the gap between reports:
    // one every 50 evaluations, say, could land past 210.
    EXPECT_LT(e.done, 210);
  }
  const int calls_then = calls;
  // Neither solve is given the callback. Equal lambdas show that the abandoned solve left nothing
  // behind that changes a later one, and the unchanged count below shows that the callable is no
  // longer attached.
  EXPECT_TRUE(same_bits(*sl::solve(blosum62).lambda, *sl::solve(blosum62, {}).lambda));
  EXPECT_EQ(calls, calls_then);

  // solve_many on two threads: the callable runs on the workers.
  std::atomic<int> batch_calls{0};
  sl::Settings batch;
  batch.threads = 2;
  batch.progress = [&batch_calls](long long, long long) -> bool {
    // Atomic because the increment takes place on worker threads.
    batch_calls++;
    throw Interrupted{0};
  };
  // Six matrices for two threads, so work is still waiting when the first report throws.
  std::vector<std::vector<double>> matrices(6, blosum62);
  EXPECT_THROW(sl::solve_many(matrices, batch), Interrupted);
  // With two workers, the second might also reach a report. Exactly one call means that the
  // callable is closed to every worker once it has thrown.
  EXPECT_EQ(batch_calls.load(), 1);
}

// Each entry of the batch must equal a solve of that matrix alone, in input order, although three
// threads share the work. The list mixes sizes (20, 20, 4, 20) and includes PAM250, which has no
// accepted root, so failures must stay in their own slot too.
TEST(CxxHeader, SolveManyGivesEachSolve) {
  const std::vector<std::vector<double>> matrices = {
      read_matrix_file("BLOSUM62", kAminoOrder), read_matrix_file("PAM30", kAminoOrder),
      read_matrix_file("DNAFULL", "ACGT"), read_matrix_file("PAM250", kAminoOrder)};
  sl::Settings settings;
  settings.threads = 3;
  // Twenty names serve the whole batch, and a smaller matrix takes the first n of them. The 4 x 4
  // matrix is therefore labelled with the first four amino letters, not with A, C, G, T.
  settings.letters = letter_names(kAminoOrder);
  std::vector<long long> done;
  // Progress of a batch counts finished matrices, not evaluations. The vector is filled without a
  // lock, so the test relies on the calls coming one at a time even though workers make them.
  settings.progress = [&done](long long d, long long total) {
    EXPECT_EQ(total, 4);
    done.push_back(d);
    return true;
  };
  std::vector<sl::Solution> many = sl::solve_many(matrices, settings);
  ASSERT_EQ(many.size(), matrices.size());
  // Counts must arrive in order without gaps or repeats, whichever matrix finishes first.
  EXPECT_EQ(done, (std::vector<long long>{1, 2, 3, 4}));
  for (std::size_t k = 0; k < matrices.size(); k++) {
    SCOPED_TRACE(k);
    sl::Settings alone;
    const std::size_t n = many[k].n;
    // Cuts the shared names to this matrix's size, because a single solve refuses a list whose
    // length is not n.
    alone.letters.assign(settings.letters.begin(), settings.letters.begin() + n);
    sl::Solution one = sl::solve(matrices[k], alone);
    EXPECT_EQ(many[k].status, one.status);
    EXPECT_EQ(many[k].message, one.message);
    EXPECT_EQ(many[k].letters, one.letters);
    EXPECT_EQ(many[k].lambda.has_value(), one.lambda.has_value());
    if (one.lambda) {
      EXPECT_TRUE(same_bits(*many[k].lambda, *one.lambda));
    }
  }
}

// The published BLOSUM62 figures under the Robinson frequencies (those of
// data/backgrounds/robinson, in ARNDCQEGHILKMFPSTWYV order), and the
// E-value helpers on them.
TEST(CxxHeader, StatisticsAndEvalues) {
  // These twenty figures add up to 1.00000. That matters because statistics refuses frequencies
  // whose sum is off 1, as with 0.5 and 0.6 above.
  const std::vector<double> f = {0.07805, 0.05129, 0.04487, 0.05364, 0.01925, 0.04264, 0.06295,
                                 0.07377, 0.02199, 0.05142, 0.09019, 0.05744, 0.02243, 0.03856,
                                 0.05203, 0.07120, 0.05841, 0.01330, 0.03216, 0.06441};
  sl::Statistics s = sl::statistics(read_matrix_file("BLOSUM62", kAminoOrder), f, f,
                                    letter_names(kAminoOrder));
  ASSERT_EQ(s.status, sl::StatisticsStatus::ok) << s.message;
  ASSERT_TRUE(s.lambda && s.k && s.entropy && s.delta && s.sigma);
  // Each tolerance is half a unit of the last published digit: 0.3176 is given to four places,
  // hence 0.00005, and K to three, hence 0.0005.
  EXPECT_NEAR(*s.lambda, 0.3176, 0.00005);
  EXPECT_NEAR(*s.k, 0.134, 0.0005);
  EXPECT_NEAR(*s.entropy, 0.401, 0.0005);
  EXPECT_EQ(s.bit_score(50), score_lambda_bit_score(*s.lambda, *s.k, 50));
  EXPECT_EQ(s.evalue(50, 300, 1e6), score_lambda_evalue(*s.lambda, *s.k, 50, 300, 1e6));
  // With lambda = ln 2 the E-value can be worked by hand: K m n 2^-S = 0.5 * 1024 * 2048 / 2^7 =
  // 1048576 / 128 = 8192.
  EXPECT_NEAR(sl::evalue(0.693147180559945309, 0.5, 7, 1024, 2048), 8192, 1e-10);
  // The bit score is (lambda S - ln K) / ln 2, here 7 + 1 = 8.
  EXPECT_NEAR(sl::bit_score(0.693147180559945309, 0.5, 7), 8, 1e-14);

  // Scores 1 and -sqrt(2) lie on no lattice: lambda and H, no K.
  sl::Statistics no_k = sl::statistics({1, -std::sqrt(2.0), -std::sqrt(2.0), 1}, {0.5, 0.5},
                                       {0.5, 0.5});
  EXPECT_EQ(no_k.status, sl::StatisticsStatus::ok_without_k);
  EXPECT_TRUE(no_k.lambda && no_k.entropy);
  EXPECT_FALSE(no_k.k || no_k.delta || no_k.sigma);
  // An E-value needs K, so asking for one without it throws instead of returning a made-up number.
  EXPECT_THROW(no_k.evalue(10, 100, 100), sl::Error);

  // Every score is 1, so the expected score is 1 and no positive lambda exists. This comes back as
  // a status with empty figures, not as an exception.
  sl::Statistics none = sl::statistics({1, 1, 1, 1}, {0.5, 0.5}, {0.5, 0.5});
  EXPECT_EQ(none.status, sl::StatisticsStatus::non_negative_expected);
  EXPECT_FALSE(none.lambda || none.entropy || none.k);
  EXPECT_EQ(sl::to_string(none.status),
            score_lambda_statistics_status_message(SCORE_LAMBDA_STATISTICS_NON_NEGATIVE_EXPECTED));
}

// Gapped statistics: the C result's figures bit for bit, for a short run
// of DNAFULL with uniform bases under a work limit; a scoring that is not
// local comes back without figures; scores that are not whole numbers
// throw.
TEST(CxxHeader, GappedStatisticsGiveTheCResult) {
  const std::vector<double> dna = read_matrix_file("DNAFULL", "ACGT");
  const std::vector<double> uniform(4, 0.25);
  // Each numeric setting here is repeated in the C config below. The two must be kept in step,
  // since a difference in seed, limit or table length would make the comparison bit for bit
  // meaningless.
  sl::GappedSettings settings;
  settings.seed = 7;
  settings.threads = 2;
  settings.precision_lambda = -1;
  settings.precision_k = -1;
  settings.max_cells = 300000000;
  settings.cutoff_scale = 10;
  settings.table_length = 1024;
  // Names go to the header call only; the figures must agree all the same.
  settings.letters = letter_names("ACGT");
  sl::GappedStatistics g = sl::gapped_statistics(dna, uniform, uniform, 16, 4, settings);

  score_lambda_gapped_config config;
  score_lambda_gapped_config_init(&config);
  config.seed = 7;
  config.threads = 2;
  config.precision_lambda = -1;
  config.precision_k = -1;
  config.max_cells = 300000000;
  config.cutoff_scale = 10;
  config.table_length = 1024;
  score_lambda_gapped_result r;
  // The result struct is initialised before the call, and again before it is reused for the second
  // estimator.
  score_lambda_gapped_result_init(&r);
  score_lambda_gapped_statistics(dna.data(), 4, uniform.data(), uniform.data(), 16, 4, &config,
                                 &r);
  ASSERT_EQ(static_cast<int>(g.status), static_cast<int>(r.status)) << g.message;
  ASSERT_TRUE(g.lambda && g.k && g.entropy) << g.message;
  // Equality to the bit, with two threads on both sides, also requires that the figures do not
  // depend on how the threads are scheduled.
  EXPECT_TRUE(same_bits(*g.lambda, r.lambda));
  EXPECT_TRUE(same_bits(*g.lambda_error, r.lambda_error));
  EXPECT_TRUE(same_bits(*g.k, r.k));
  EXPECT_TRUE(same_bits(*g.k_error, r.k_error));
  EXPECT_TRUE(same_bits(*g.entropy, r.entropy));
  EXPECT_TRUE(same_bits(*g.entropy_error, r.entropy_error));
  EXPECT_EQ(g.islands, r.islands);
  EXPECT_EQ(g.cells, r.cells);
  EXPECT_EQ(g.batches, r.batches);
  EXPECT_EQ(g.table_length, 1024);
  ASSERT_TRUE(g.cutoff && g.cutoff_scale && g.cutoff_needed);
  EXPECT_TRUE(same_bits(*g.cutoff, r.cutoff));
  EXPECT_TRUE(same_bits(*g.cutoff_scale, r.cutoff_scale));
  EXPECT_NEAR(*g.cutoff_scale, 10, 0.5);  // the scale asked for, not the default 11
  EXPECT_TRUE(same_bits(*g.cutoff_needed, r.cutoff_needed));
  EXPECT_FALSE(g.fit_cutoff);
  EXPECT_TRUE(same_bits(g.growth, r.growth));
  EXPECT_EQ(g.bit_score(40), score_lambda_bit_score(r.lambda, r.k, 40));
  EXPECT_EQ(g.evalue(40, 300, 1e6), score_lambda_evalue(r.lambda, r.k, 40, 300, 1e6));
  // Replicates belong to level splitting, so the default estimator reports none; the run below
  // must report at least 16.
  EXPECT_EQ(g.replicates, 0);

  // Level splitting: the figures, its replicates and their cells, as the C
  // result has them.
  settings.level_splitting = true;
  config.estimator = SCORE_LAMBDA_GAPPED_LEVEL_SPLITTING;
  sl::GappedStatistics split = sl::gapped_statistics(dna, uniform, uniform, 16, 4, settings);
  score_lambda_gapped_result_init(&r);
  score_lambda_gapped_statistics(dna.data(), 4, uniform.data(), uniform.data(), 16, 4, &config,
                                 &r);
  ASSERT_TRUE(split.lambda && split.k) << split.message;
  EXPECT_TRUE(same_bits(*split.lambda, r.lambda));
  EXPECT_TRUE(same_bits(*split.k, r.k));
  EXPECT_GE(split.replicates, 16);
  EXPECT_EQ(split.replicates, r.replicates);
  EXPECT_EQ(split.split_cells, r.split_cells);
  EXPECT_GT(split.split_cells, 0);

  // A scoring that is not local is a valid question with no figures as its answer, so it returns a
  // status; only the later request for an E-value throws.
  sl::GappedStatistics global = sl::gapped_statistics(dna, uniform, uniform, 0, 1);
  EXPECT_EQ(global.status, sl::GappedStatus::not_local) << global.message;
  EXPECT_FALSE(global.lambda || global.k || global.entropy);
  EXPECT_THROW(global.evalue(40, 300, 1e6), sl::Error);
  EXPECT_EQ(sl::to_string(global.status),
            score_lambda_gapped_status_message(SCORE_LAMBDA_GAPPED_NOT_LOCAL));

  std::vector<double> halves = dna;
  // One fractional score among sixteen is enough for the refusal.
  halves[0] = 4.5;
  EXPECT_THROW(sl::gapped_statistics(halves, uniform, uniform, 16, 4), sl::Error);
}

// A gapped run's progress: a callable that only watches sees the cells
// grow to the run's own and leaves the figures as they were; one that
// returns false stops the run at its first call (cancelled); an exception
// stops it there too and comes out of gapped_statistics.
TEST(CxxHeader, GappedProgressWatchesStopsAndRethrows) {
  // +1/-1 on uniform bases: a low cutoff, so small tables and many rounds.
  std::vector<double> dna(16, -1);
  // Sets the diagonal, cells 0, 5, 10 and 15 of the 4 x 4 block.
  for (int i = 0; i < 4; i++) dna[i * 4 + i] = 1;
  const std::vector<double> uniform(4, 0.25);
  sl::GappedSettings settings;
  settings.seed = 3;
  settings.precision_lambda = -1;
  settings.precision_k = -1;
  settings.max_cells = 200000000;
  const sl::GappedStatistics plain = sl::gapped_statistics(dna, uniform, uniform, 16, 4, settings);
  ASSERT_TRUE(plain.lambda) << plain.message;

  // Each variant copies the same settings and changes only its callback, so a difference from the
  // plain run can come only from that.
  sl::GappedSettings watching = settings;
  long long last = 0;
  int calls = 0;
  watching.on_progress([&](long long done, long long) {
    calls++;
    last = done;
  });
  const sl::GappedStatistics watched = sl::gapped_statistics(dna, uniform, uniform, 16, 4, watching);
  // More than one call shows that reports are made during the run and not just at its end.
  EXPECT_GT(calls, 1);
  EXPECT_EQ(last, watched.cells);
  EXPECT_TRUE(same_bits(*watched.lambda, *plain.lambda));
  EXPECT_EQ(watched.cells, plain.cells);

  sl::GappedSettings stopping = settings;
  stopping.on_progress([](long long, long long) { return false; });
  const sl::GappedStatistics stopped = sl::gapped_statistics(dna, uniform, uniform, 16, 4, stopping);
  EXPECT_EQ(stopped.status, sl::GappedStatus::cancelled);
  // The cancelled run still reports the cells it spent, which must be fewer than those of the full
  // run.
  EXPECT_LT(stopped.cells, plain.cells);

  sl::GappedSettings throwing = settings;
  // The counter is shared with the watching callback above, so it starts again from zero.
  calls = 0;
  throwing.progress = [&calls](long long done, long long) -> bool {
    calls++;
    throw Interrupted{done};
  };
  try {
    sl::gapped_statistics(dna, uniform, uniform, 16, 4, throwing);
    ADD_FAILURE() << "no exception";
  } catch (const Interrupted &e) {
    // The first report comes after some work has been counted, not at zero.
    EXPECT_GT(e.done, 0);
  }
  EXPECT_EQ(calls, 1);
}

TEST(CxxHeader, JointEvaluateAndVersion) {
  const std::vector<double> dna = read_matrix_file("DNAFULL", "ACGT");
  sl::Solution s = sl::solve(dna);
  ASSERT_TRUE(s.ok());
  // This overload takes lambda, p and q from the solution; the next line passes them by hand and
  // must give the same numbers.
  std::vector<double> joint = sl::joint(dna, s);
  EXPECT_EQ(joint, sl::joint(dna, *s.lambda, s.p, s.q));
  for (int i = 0; i < 4; i++) {
    double row = 0;
    for (int j = 0; j < 4; j++) row += joint[i * 4 + j];
    // Summing a row of the joint probabilities over its columns gives back p for that letter, up
    // to rounding.
    EXPECT_NEAR(row, s.p[i], 1e-12);
  }
  // The first column has no negative score, so the solve is rejected and has no lambda; joint
  // refuses such a solution with an Error.
  EXPECT_THROW(sl::joint({1, -1, 1, -1}, sl::solve({1, -1, 1, -1})), sl::Error);

  sl::Evaluation e = sl::evaluate(dna, *s.lambda);
  double inverse_sum = 0, determinant = 0;
  ASSERT_EQ(score_lambda_evaluate(dna.data(), 4, *s.lambda, &inverse_sum, &determinant),
            SCORE_LAMBDA_OK);
  EXPECT_TRUE(same_bits(e.inverse_sum, inverse_sum) && same_bits(e.determinant, determinant));
  // An inverse sum of 1 is the condition that the root search solves for, so it has to hold at the
  // lambda just found.
  EXPECT_NEAR(e.inverse_sum, 1, 1e-12);

  EXPECT_EQ(sl::version(), SCORE_LAMBDA_VERSION_STRING);
  EXPECT_EQ(sl::to_string(sl::Status::no_root), score_lambda_status_message(SCORE_LAMBDA_NO_ROOT));
}

}  // namespace
