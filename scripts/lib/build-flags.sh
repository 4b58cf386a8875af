# What CI's builds add to a configuration, sourced by scripts/test and scripts/fuzz:
# unity batches (several sources compiled as one unit: far fewer header expansions).
# Developers' builds keep one unit per source unless they ask for the same.
zuno_ci_build_flags=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE="${ZUNO_UNITY_BATCH:-8}")
