# Run at install time by zuno_install_template (CMakeLists.txt): writes one template with the
# full paths of this install's prefix and installs the result.
set(ZUNO_BINDIR "${CMAKE_INSTALL_PREFIX}/${zuno_bindir}")
set(ZUNO_LIBDIR "${CMAKE_INSTALL_PREFIX}/${zuno_libdir}")
set(ZUNO_LIBEXECDIR "${CMAKE_INSTALL_PREFIX}/${zuno_libexecdir}")
set(zuno_root "${CMAKE_INSTALL_PREFIX}")
if(zuno_sysconf)
  # GNUInstallDirs' rule, applied to the prefix of this install rather than the configured one.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/")
    set(zuno_root "/etc")
  else()
    set(zuno_root "${CMAKE_INSTALL_PREFIX}/etc")
  endif()
endif()
configure_file("${zuno_template}" "${zuno_written}" @ONLY)
file(INSTALL DESTINATION "${zuno_root}/${zuno_folder}" TYPE FILE FILES "${zuno_written}")
