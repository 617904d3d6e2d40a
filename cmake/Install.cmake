# Helpers of the programs' install sections (cmake --install, and the Debian
# packages of cmake/Packaging.cmake).

# Debian keeps games in /usr/games, the other programs in bin/.
set(CLICKER_INSTALL_GAMESDIR games CACHE STRING "where the game is installed, under the prefix")
# Manual pages come from each program's --help; without help2man there are none.
find_program(CLICKER_HELP2MAN help2man)

# clicker_manual(TARGET SECTION SUMMARY COMPONENT): TARGET.SECTION.gz from
# `TARGET --help`, with packaging/man/TARGET.h2m's extra sections, installed
# with COMPONENT. The help shows the defaults under $HOME as ~/...
function(clicker_manual target section summary component)
  if(NOT CLICKER_HELP2MAN)
    return()
  endif()
  set(extra ${CMAKE_SOURCE_DIR}/packaging/man/${target}.h2m)
  set(page ${CMAKE_BINARY_DIR}/man/${target}.${section})
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env HOME=~ --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME
            ${CLICKER_HELP2MAN} --no-info --section=${section} --name=${summary}
            --version-string=${PROJECT_VERSION} --include=${extra} --output=${page} $<TARGET_FILE:${target}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${target} ${extra} VERBATIM)
  add_custom_target(${target}_manual ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

# clicker_package_docs(COMPONENT): the copyright file and the changelog, in
# share/doc/COMPONENT as Debian has them (a native package's changelog.gz).
function(clicker_package_docs component)
  set(changelog ${CMAKE_BINARY_DIR}/doc/${component}/changelog)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc/${component}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${changelog}
    COMMAND gzip -9nf ${changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(${component}_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog}.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
endfunction()

# Configured for /usr (the packages), the server's units go to Debian 12's
# /lib/systemd/system and its configuration to /etc; configured for any
# other prefix, both stay under the prefix (cmake --install --prefix DIR too).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(CLICKER_SYSTEMD_UNIT_DIR /lib/systemd/system)
  set(CLICKER_OPS_CONFIG_DIR /etc/clicker-ops)
else()
  set(CLICKER_SYSTEMD_UNIT_DIR lib/systemd/system)
  set(CLICKER_OPS_CONFIG_DIR ${CMAKE_INSTALL_SYSCONFDIR}/clicker-ops)
endif()
