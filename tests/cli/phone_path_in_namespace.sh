#!/usr/bin/env bash
# The phone path as a real phone walks it, inside a private network namespace
# with its own D-Bus and avahi-daemon: kelvora-phone writes the viewer record
# and finds the computer by its advertised name. Exits 77 (skipped) where no
# namespace can be made.
#   phone_path_in_namespace.sh END_TO_END_TEST KELVORA_PHONE
set -uo pipefail
test_program=$1
phone=$2

# shellcheck source=../tools/mdns_namespace.sh
. "$(dirname "$0")/../tools/mdns_namespace.sh"

in_ns env KELVORA_TEST_MDNS=1 "$test_program" --gtest_filter='*AWatchingPhoneGetsLiveFiguresUntilItStopsWatching' ||
  fail "the phone path failed with a name service"
