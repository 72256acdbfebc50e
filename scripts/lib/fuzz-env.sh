# What a fuzz worker started by xargs needs: the build helpers and the fuzz runners.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/fuzz.sh"
