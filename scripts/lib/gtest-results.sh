# shellcheck shell=bash
# Judging a GoogleTest program by its results file where qemu, not the
# program, ended it. Sourced by scripts/wine32-run.
#
# Through qemu's user-mode emulator (7.2), 32-bit Wine now and then dies as it
# exits, after the program has done its work and written its results:
# "qemu: uncaught target signal 11", exit status 139. Only that ending is
# judged again, by the results file GoogleTest writes once every test has
# run (at least one test, none failed, none in error) together with the
# program's own output: its closing "[  PASSED  ] N tests." and no FAILED
# line, as GoogleTest leaves some failures out of the file (one in
# TearDownTestSuite among them). Any other ending stands, and so does this
# one when the file is missing (an earlier death, a hang) or incomplete.

# The line that says a program passed only by its results file; the test
# command lists these lines in its summary.
readonly GTEST_RESULTS_MARK="PASSED BY ITS RESULTS:"

# gtest_results_file: the file named by GTEST_OUTPUT ("xml:FILE"), or nothing
# where it names none or a folder. FILE is as the Windows program sees it:
# relative to the working folder, or on Wine's drive Z:, the host's root (a
# path without a drive letter is relative for GoogleTest on Windows).
gtest_results_file() {
  local output=${GTEST_OUTPUT:-}
  [[ $output == xml:?* && $output != */ && $output != *\\ ]] || return 0
  local file=${output#xml:}
  file=${file//\\//}
  if [[ $file == [Zz]:/* ]]; then
    echo "${file:2}"
  elif [[ $file != /* && $file != ?:* ]]; then
    echo "$file"
  fi
}

# gtest_results_counts FILE: prints "tests failures errors" from a complete
# results file, or nothing.
gtest_results_counts() {
  [[ -s $1 ]] && grep -q '</testsuites>' "$1" || return 0
  awk '
    /<testsuites / {
      line = $0
      for (i = 1; i <= 3; i++) {
        name = i == 1 ? "tests" : i == 2 ? "failures" : "errors"
        if (!match(line, " " name "=\"[0-9]+\"")) exit
        value[i] = substr(line, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
      }
      print value[1], value[2], value[3]
      exit
    }' "$1"
}

# gtest_output_passed <output>: true where GoogleTest's own output says every
# test passed: its "[  PASSED  ] N tests." line, N at least 1, and no line
# with FAILED.
gtest_output_passed() {
  grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.' "$1" && ! grep -q 'FAILED' "$1"
}

# run_judged_by_results <emulated: yes|no> <results file> <name> <command>...:
# runs the command and returns its status, or 0 where qemu ended it with
# signal 11 after it wrote a results file that shows a pass and its output
# said so too (and says so).
run_judged_by_results() {
  local emulated=$1 results=$2 name=$3 status output
  local -a counts=()
  shift 3
  [[ -z $results ]] || rm -f "$results"
  output=$(mktemp)
  # The program's standard output goes on to ours as it comes, and to a file;
  # its status is its own, whatever the caller's pipefail and errexit.
  local -a pipe=()
  { "$@" | tee "$output"; pipe=("${PIPESTATUS[@]}"); } || true
  status=${pipe[0]}
  if [[ $emulated == yes && $status == 139 && -n $results ]]; then
    read -r -a counts < <(gtest_results_counts "$results")
    if ((${#counts[@]} == 3 && counts[0] > 0 && counts[1] == 0 && counts[2] == 0)); then
      if gtest_output_passed "$output"; then
        rm -f "$output"
        echo "$GTEST_RESULTS_MARK $name: qemu ended it with signal 11 (status 139)" \
          "after its results file showed ${counts[0]} tests and no failures"
        return 0
      fi
      echo "qemu ended $name with signal 11 (status 139): its results file showed a pass," \
        "but its own output did not ([  PASSED  ] N tests. and no FAILED line)"
    fi
  fi
  rm -f "$output"
  return "$status"
}
