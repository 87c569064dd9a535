# Condenses build and test output to what a person reads.
#   mode=build  ninja: a progress line every tenth of the work, every other
#               line (warnings, errors, failed commands) as it comes.
#   mode=test   ctest: a progress line every tenth of the tests, failed tests
#               with their output, and the summary.
function progress(done, total, what,   step) {
  if (total <= 0 || done <= 0) return
  step = int(done * 10 / total)
  if (step > last || done == total) {
    if (done != shown) printf "%s: %d/%d\n", what, done, total
    shown = done
    last = step
    fflush()
  }
}
BEGIN { last = -1; shown = -1; failing = 0; summary = 0 }
mode == "build" {
  if (match($0, /^\[[0-9]+\/[0-9]+\] /)) {
    split(substr($0, 2, RLENGTH - 3), n, "/")
    progress(n[1] + 0, n[2] + 0, "build")
  } else if ($0 !~ /^ninja: (Entering|no work)/) {
    print; fflush()
  }
  next
}
mode == "test" {
  if (summary) { print; next }
  if ($0 ~ /^[0-9]+% tests passed/) { summary = 1; print ""; print; next }
  if ($0 ~ /^Test project / || $0 ~ /^ *Start +[0-9]+: /) { failing = 0; next }
  if (match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /)) {
    split(substr($0, 1, index($0, " Test") - 1), n, "/")
    if ($0 ~ /(Passed|\*\*\*Skipped|\*\*\*Not Run \(Disabled\)) +[0-9.]+ sec$/) {
      failing = 0
    } else {
      failing = 1
      print; fflush()
    }
    progress(n[1] + 0, n[2] + 0, "tests")
    next
  }
  if (failing) { print; fflush() }
  next
}
{ print }
