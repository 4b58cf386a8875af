# Run at install time by zuno_set_runpath (CMakeLists.txt) for a program in secure execution:
# its RUNPATH becomes its relative one followed by this install's own lib/zuno, absolute, which
# the loader of a set-uid program, or of one started with root's effective uid, still searches.
get_filename_component(zuno_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
string(REGEX REPLACE "/+$" "" zuno_prefix "${zuno_prefix}")
set(zuno_own "${zuno_prefix}/${zuno_libdir}")
string(LENGTH "${zuno_own}" zuno_length)
if(zuno_own MATCHES ":")
  message(FATAL_ERROR "${zuno_file}: the library folder ${zuno_own} holds a colon, which a RUNPATH cannot name")
elseif(zuno_length GREATER zuno_room)
  message(FATAL_ERROR "${zuno_file}: the library folder ${zuno_own} is longer than the ${zuno_room} "
    "characters its RUNPATH holds (ZUNO_SECURE_RUNPATH_ROOM in CMakeLists.txt)")
endif()
file(RPATH_SET FILE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${zuno_file}" NEW_RPATH "${zuno_runpath}:${zuno_own}")
