#!/usr/bin/env bash
# docs/install.md lists exactly the Debian packages of scripts/packages/: for
# each set, the packages in the first column of the table under its heading
# are those of the set's list.
#
#   install_doc_test.sh SOURCE_FOLDER
set -euo pipefail
source_folder=$1
doc=$source_folder/docs/install.md
failed=0
# NAME:the words its heading starts with
for entry in "build:### Building and running" "test:### Tests" \
  "bench:### Benchmarks"; do
  name=${entry%%:*}
  heading=${entry#*:}
  listed=$(sed 's/#.*//' "$source_folder/scripts/packages/$name.txt" |
    awk 'NF { print $1 }' | sort)
  # The rows "| `package` | why |" between the heading and the next heading.
  documented=$(awk -v heading="$heading" '
      index($0, heading) == 1 { inside = 1; next }
      /^#/ { inside = 0 }
      inside && /^\| `[^`]+` \|/ { split($0, cell, "`"); print cell[2] }
    ' "$doc" | sort)
  if [[ $listed != "$documented" ]]; then
    echo "docs/install.md, \"$heading\": the packages differ from" \
      "scripts/packages/$name.txt"
    diff <(echo "$listed") <(echo "$documented") | sed 's/^/  /' || true
    failed=1
  fi
done
[[ $failed -eq 0 ]] && echo "docs/install.md lists the packages of every set"
exit $failed
