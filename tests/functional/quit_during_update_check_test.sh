# Quitting while the update check hangs on a service that accepts and never answers: the main
# window goes at once, and the process ends with 0 without waiting for the check, whose own
# limit (the connection's 10 s) would otherwise end it first. Runs corvantis_test_program,
# whose update facility asks the silent server (tests/functional/fake_update_setup.cpp).
source "$(dirname "$0")/lib.sh"

program=$build_dir/tests/functional/corvantis_test_program
fake=$build_dir/tests/fakes/fake_update_service
[ -x "$fake" ] || fail "$fake is not built"

# The fake update service makes the key and the root the facility needs to start a check.
mkdir -p "$work/updates"
"$fake" --folder "$work/updates" >"$work/fake.log" 2>&1 &
fake_pid=$!
wait_until 20 grep -q '^port ' "$work/fake.log" || fail "the fake update service did not start"
kill "$fake_pid"
wait "$fake_pid" 2>/dev/null || true

: >"$work/silent.log"
python3 "$here/silent_server.py" "$work/silent.log" &
silent_pid=$!
at_exit 'kill "$silent_pid" 2>/dev/null'
wait_until 20 grep -q '^port ' "$work/silent.log" || fail "the silent server did not start"
export CORVANTIS_TEST_UPDATE_HOST=127.0.0.1:$(awk '/^port / { print $2 }' "$work/silent.log")
export CORVANTIS_TEST_UPDATE_KEY=$work/updates/public-key CORVANTIS_TEST_UPDATE_ROOT=$work/updates/root.pem

start_window_manager
start_program "$program"
wait_for_windows
# The main page checks for updates a few seconds after it starts.
wait_until 60 grep -q '^accepted' "$work/silent.log" || fail "the update check never reached the server"
check_began=$(date +%s.%N)

kill -s TERM "$app_pid"
# Gone or unmapped: the window may already be destroyed with the process.
main_gone() { ! is_viewable "$main" 2>/dev/null; }
wait_until 30 main_gone || fail "the main window stayed on screen after the quit"
window_went=$(python3 -c 'import sys; print(round(float(sys.argv[2]) - float(sys.argv[1]), 1))' "$check_began" "$(date +%s.%N)")
python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < 9.5 else 1)' "$window_went" ||
  fail "the main window stayed on screen until the update check ended ($window_went s)"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "the quit ended the program with $exit_code"
wait_until 30 grep -q '^closed after' "$work/silent.log" || fail "the check's connection was never closed"
closed_after=$(awk '/^closed after/ { print $3; exit }' "$work/silent.log")
# Had the program waited for the check, the check's own limit would have closed it at 10 s.
python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < 9.5 else 1)' "$closed_after" ||
  fail "the program waited for the update check: its connection closed after $closed_after s"
echo "ok: quitting during a hanging update check ends at once ($closed_after s after the check began)"
echo "quit during update check test passed"
