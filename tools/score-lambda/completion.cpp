/*
 * Writes a bash completion script from the option table of a CLI::App. Options with listed values,
 * and options that take a value but have nothing to offer, become branches of a case on the
 * previous word. When no branch matches, the script goes on to offer option names after a dash and
 * file names otherwise.
 */
#include "completion.hpp"

#include <set>

namespace score_lambda_cli {
namespace {

std::string joined(const std::vector<std::string> &words, const char *separator) {
  std::string out;
  for (const std::string &w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

// The names an option answers to: "-m", "--matrix".
std::vector<std::string> names_of(const CLI::Option &o) {
  std::vector<std::string> names;
  for (const std::string &s : o.get_snames()) names.push_back("-" + s);
  for (const std::string &l : o.get_lnames()) names.push_back("--" + l);
  return names;
}

// The options --help shows: named, and in a group.
std::vector<const CLI::Option *> shown_options(const CLI::App &app) {
  // An empty group is how CLI11 hides an option from help, so hidden options drop out of the lists
  // built below.
  return app.get_options(
      [](const CLI::Option *o) { return o->nonpositional() && !o->get_group().empty(); });
}

}  // namespace

std::string bash_completion(const CLI::App &app, const std::string &command,
                            const std::vector<CompletionValues> &values) {
  std::vector<std::string> all;
  for (const CLI::Option *o : shown_options(app))
    for (const std::string &name : names_of(*o)) all.push_back(name);

  std::string cases;
  std::set<std::string> offered;
  for (const CompletionValues &v : values)
    for (const CLI::Option *o : shown_options(app)) {
      std::vector<std::string> names = names_of(*o);
      // An entry is matched by the option's first long name only; one that gives a short name or a
      // later alias has no effect.
      if (o->get_lnames().empty() || "--" + o->get_lnames().front() != v.option) continue;
      offered.insert(names.begin(), names.end());
      cases += "    " + joined(names, "|") + ")\n";
      if (!v.words.empty())
        cases += "      COMPREPLY=($(compgen -W \"" + joined(v.words, " ") + "\" -- \"$cur\"))\n";
      // Appends with +=, so file names join the fixed words set just above.
      if (v.files) cases += "      COMPREPLY+=($(compgen -f -- \"$cur\"))\n";
      cases += "      return 0 ;;\n";
    }
  // Options whose value is a number or letters: nothing to offer.
  std::vector<std::string> plain;
  // A maximum of 0 marks a flag. Flags get no branch, as the word after one is not its value and
  // is completed normally; the others return an empty list instead of file names.
  for (const CLI::Option *o : shown_options(app))
    if (o->get_expected_max() != 0)
      for (const std::string &name : names_of(*o))
        if (offered.count(name) == 0) plain.push_back(name);
  if (!plain.empty()) cases += "    " + joined(plain, "|") + ")\n      return 0 ;;\n";

  std::string function = "_" + command;
  // For score-lambda the function becomes _score_lambda; the complete line still names the command
  // with its dash.
  for (char &c : function)
    if (c == '-') c = '_';
  return "# bash completion for " + command + ", written by `" + command +
         " --bash-completion` from the\n"
         "# options that --help lists.\n" +
         function +
         "() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  COMPREPLY=()\n"
         "  case $prev in\n" +
         cases +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         joined(all, " ") +
         "\" -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "  return 0\n"
         "}\n"
         "complete -o filenames -F " +
         function + " " + command + "\n";
}

}  // namespace score_lambda_cli
