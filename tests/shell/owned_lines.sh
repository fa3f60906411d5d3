# Sourced by the scripted tests: the lines a test owns are said with `own`, and `expect_lines`
# holds them against bash patterns, one to one, at the end. Whatever else reaches the test's
# output (the desktop, a service, a library's warning) cannot fail it, nor make it pass.
owned=()
own() {
  owned+=("$1")
  echo "$1"
}
# expect_lines PATTERN...: exits 0 when the owned lines match the patterns, else 1 with both lists.
expect_lines() {
  local patterns=("$@") i ok=1
  ((${#owned[@]} == ${#patterns[@]})) || ok=0
  for i in "${!patterns[@]}"; do
    # shellcheck disable=SC2053 # the right side is a pattern
    [[ ${owned[i]-} == ${patterns[i]} ]] || ok=0
  done
  if ((ok)); then
    echo "the ${#owned[@]} lines hold"
    exit 0
  fi
  echo "expected lines:"
  printf '  %s\n' "${patterns[@]}"
  echo "owned lines:"
  printf '  %s\n' "${owned[@]}"
  exit 1
}
