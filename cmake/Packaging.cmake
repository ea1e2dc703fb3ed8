# Installation rules and the two Debian packages built from them.
#
#   cmake --install BUILD [--prefix /usr] [--component server|host]
#   cpack -G DEB --config BUILD/CPackConfig.cmake      (scripts/package)
#
# mrv-server: the server, its systemd unit (enabled by no one), the sysusers
# file of its user, its environment file under /etc, the nginx site as an
# example. mrv-host: the host, the module and the framework and toolkit
# libraries (with the framework's XLSX writer) in the host's private folder, a
# desktop entry. Dependencies are
# computed from the binaries (dpkg-shlibdeps), plus the plugins and data the
# binaries load at run time, which no scan can see.

set(mrv_doc ${CMAKE_INSTALL_DATADIR}/doc)

# ---- run-time search paths: the installed host and module find the private
# libraries from where they are, so the packages also run unpacked elsewhere.
file(RELATIVE_PATH mrv_bin_to_private /${CMAKE_INSTALL_BINDIR} /${MRV_PRIVATE_LIBDIR})
set_target_properties(mrv-host PROPERTIES INSTALL_RPATH "$ORIGIN/${mrv_bin_to_private}")
set_target_properties(mrv52800 mrv_framework mrv_toolkit mrv_export_xlsx PROPERTIES INSTALL_RPATH "$ORIGIN")

# ---- mrv-server
install(TARGETS mrv-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/systemd/mrv-server@.service
        DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/sysusers/mrv-server.conf
        DESTINATION lib/sysusers.d COMPONENT server)
# The database's URI and password: readable by root only. Under /usr it is
# /etc's (the unit reads /etc/mrv-server/env); elsewhere the prefix's etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(mrv_etc /etc/mrv-server)
else()
  set(mrv_etc ${CMAKE_INSTALL_SYSCONFDIR}/mrv-server)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/deploy/mrv-server/env
        DESTINATION ${mrv_etc}
        PERMISSIONS OWNER_READ OWNER_WRITE COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/nginx/mrv52800.conf
        DESTINATION ${mrv_doc}/mrv-server/examples/nginx COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/docs/deployment.md ${CMAKE_SOURCE_DIR}/docs/protocol.md
        DESTINATION ${mrv_doc}/mrv-server COMPONENT server)

# ---- mrv-host
install(TARGETS mrv-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
# The XLSX writer beside the framework library, which loads it from its own
# folder on the first export.
install(TARGETS mrv52800 mrv_framework mrv_toolkit mrv_export_xlsx
        LIBRARY DESTINATION ${MRV_PRIVATE_LIBDIR} COMPONENT host)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/desktop/mrv-host.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT host)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/desktop/mrv-host.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT host)

# ---- what Debian asks of every package: a copyright file and a compressed
# changelog in its documentation folder.
set(mrv_maintainer "Equipe MRV <mrv@empresa.example>")
string(TIMESTAMP mrv_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_program(MRV_GZIP gzip REQUIRED)
foreach(pkg server host)
  set(dir ${CMAKE_BINARY_DIR}/debian/mrv-${pkg})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/changelog
       "mrv-${pkg} (${PROJECT_VERSION}) stable; urgency=medium\n\n"
       "  * Pacote construído pelo CPack a partir da árvore do projeto.\n\n"
       " -- ${mrv_maintainer}  ${mrv_changelog_date}\n")
  execute_process(COMMAND ${MRV_GZIP} -9nf ${dir}/changelog)
  install(FILES ${dir}/changelog.gz ${CMAKE_SOURCE_DIR}/deploy/debian/copyright
          DESTINATION ${mrv_doc}/mrv-${pkg} COMPONENT ${pkg})
endforeach()

# ---- CPack: one Debian package per component.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mrv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL server host)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${mrv_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME mrv-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "servidor de aplicação MRV52800.rdmConsContResc (JSON-RPC sobre HTTP)
O mrv-server atende o módulo de consulta de contratos rescindidos do mrv-host:
cinco métodos sobre SQLite ou PostgreSQL, sem estado entre chamadas, para
vários processos atrás de um balanceador.

O pacote traz a unidade mrv-server@.service (uma instância por porta), o
usuário de sistema mrv (sysusers), o arquivo de ambiente
/etc/mrv-server/env e um exemplo de configuração do nginx. Nenhuma instância
é habilitada nem iniciada pela instalação.")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "systemd")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "nginx, postgresql")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/deploy/debian/mrv-server/conffiles
    ${CMAKE_SOURCE_DIR}/deploy/debian/mrv-server/postinst
    ${CMAKE_SOURCE_DIR}/deploy/debian/mrv-server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_HOST_PACKAGE_NAME mrv-host)
set(CPACK_COMPONENT_HOST_DESCRIPTION
    "aplicação de gestão com o módulo de contratos rescindidos (MRV52800)
O mrv-host é a janela principal que carrega o módulo de tela libmrv52800.so,
a consulta de contratos rescindidos e o seu filtro, e fala com o
mrv-server por HTTPS, conferindo o certificado do servidor e apresentando o
certificado de cliente deste computador quando configurado.")
# Loaded at run time, unseen by the scan: the local database's QtSql driver,
# Qt's own Portuguese texts, the system's certificate authorities, the face
# the layouts were drawn on (Tahoma, from fonts-wine) and a font for the rest.
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_DEBIAN_HOST_PACKAGE_RECOMMENDS "ca-certificates, fonts-wine, fonts-dejavu-core")
set(CPACK_DEBIAN_HOST_PACKAGE_SUGGESTS "libqt6sql6-psql")

include(CPack)
