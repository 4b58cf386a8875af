# What CI's builds add to a configuration, sourced by scripts/test and scripts/fuzz: a unity
# build, each library and program compiled as one unit (a fraction of the header expansions
# of one unit per source, and every clash of file-local names between two sources of a target
# shows at once). Developers' builds keep one unit per source unless they ask for the same.
zuno_ci_build_flags=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE="${ZUNO_UNITY_BATCH:-0}")
