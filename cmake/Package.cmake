# `make package`: a Debian package of both programs with everything they
# install, its dependencies worked out from the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vorlix developers")
set(CPACK_PACKAGE_CONTACT "The Vorlix developers <vorlix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collect e-mail addresses from files, folders and the clipboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Vorlix finds every e-mail address in chosen files, a whole folder tree or\n"
    "the clipboard, judges it by a fixed syntax rule and files it once into a\n"
    "good or a bad list, for a later mailing. The lists export to a text file or\n"
    "the clipboard, joined by a one-character separator.\n"
    "\n"
    "The package holds the desktop program vorlix and the command-line\n"
    "harvester vorlix-cli.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORLIX_HOME_PAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded or started at run time, so not found in the binaries: the SVG icon
# plugins, the Russian texts of Qt's own dialogs, and the PDF helpers deep read
# falls back on when its own is missing, and the English hyphenation patterns
# the PDF helper reads typeset lines by.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-translations-l10n, poppler-utils, hyphen-en-us")
# Loads the completion of vorlix-cli in bash.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)

include(CPack)
