# shellcheck shell=bash
# Judging a GoogleTest program by its results file where qemu, not the
# program, ended it. Sourced by scripts/wine32-run.
#
# Through qemu's user-mode emulator (7.2), 32-bit Wine now and then dies as it
# exits, after the program has done its work and written its results:
# "qemu: uncaught target signal 11", exit status 139. Only that ending is
# judged again, by the results file GoogleTest writes once every test has
# run: at least one test, none failed, none in error. Any other ending
# stands, and so does this one when the file is missing (an earlier death, a
# hang) or incomplete.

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

# run_judged_by_results <emulated: yes|no> <results file> <name> <command>...:
# runs the command and returns its status, or 0 where qemu ended it with
# signal 11 after it wrote a results file that shows a pass (and says so).
run_judged_by_results() {
  local emulated=$1 results=$2 name=$3 status=0
  local -a counts=()
  shift 3
  [[ -z $results ]] || rm -f "$results"
  "$@" || status=$?
  if [[ $emulated == yes && $status == 139 && -n $results ]]; then
    read -r -a counts < <(gtest_results_counts "$results")
    if ((${#counts[@]} == 3 && counts[0] > 0 && counts[1] == 0 && counts[2] == 0)); then
      echo "$GTEST_RESULTS_MARK $name: qemu ended it with signal 11 (status 139)" \
        "after its results file showed ${counts[0]} tests and no failures"
      return 0
    fi
  fi
  return "$status"
}
