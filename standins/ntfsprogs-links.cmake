# Fills the NTFS tools folder with links to ntfs-3g's tools wherever Debian put them; a tool
# that is not installed gets no link. Included by CMakeLists.txt when CMake runs, with
# ntfs_folder, and by its install rule, with ntfs_folder below DESTDIR and ntfs_place, the
# folder's final place: the links are then relative to that place (Debian's rule for links
# within /usr), and right whatever DESTDIR is.
file(MAKE_DIRECTORY "${ntfs_folder}")
foreach(tool ntfsinfo ntfscp ntfsclone ntfsresize)
  find_program(ZUNO_${tool}_PATH ${tool} PATHS /usr/bin /usr/sbin /sbin /bin NO_CACHE)
  if(ZUNO_${tool}_PATH)
    set(target "${ZUNO_${tool}_PATH}")
    if(ntfs_place)
      file(RELATIVE_PATH target "${ntfs_place}" "${target}")
    endif()
    file(CREATE_LINK "${target}" "${ntfs_folder}/${tool}" SYMBOLIC)
  endif()
endforeach()
