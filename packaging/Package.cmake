# The Debian package (scripts/package.sh): the program in /usr/lib/crumbel with its "Themes" folder beside it,
# since the program looks for the folder next to its own file; /usr/bin/crumbel is a link to it (Qt finds
# the program folder through /proc/self/exe, so the link's folder does not count). The desktop entry and the
# icon go where desktops look for them. Nothing else is written into /usr/lib/crumbel at run time: the data
# lives in the user's documents folder.

set(CRUMBEL_PACKAGE_MAINTAINER "Crumbel maintainers <crumbel@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

install(TARGETS Crumbel RUNTIME DESTINATION lib/crumbel)
# The build folder's "Themes", as the program sees it when started from there: the drawn theme pictures
# (and resources/Themes when the source tree has one).
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Themes DESTINATION lib/crumbel)

file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(CREATE_LINK ../lib/crumbel/Crumbel ${CMAKE_CURRENT_BINARY_DIR}/packaging/crumbel SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/crumbel DESTINATION bin)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/crumbel.desktop DESTINATION share/applications)
# The program's own icon is drawn at 256 x 256 only; desktops scale it down.
install(FILES "${CRUMBEL_THEME_FOLDER}/Icons/app.png" DESTINATION share/icons/hicolor/256x256/apps
        RENAME crumbel.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME crumbel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${CRUMBEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CRUMBEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Books and stock of a confectionery workshop with a shop")
# CPack puts the summary above it as the package's one-line description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Крамбель keeps purchases, production, sales with FIFO costing, returns,
write-offs, customer payments and salaries in one SQLite file.
Учёт склада и денег кондитерского цеха с магазином (интерфейс на русском).")
# dpkg-shlibdeps names the libraries the program links (Qt, SQLite, libxlsxwriter). It cannot see what Qt
# loads at run time: the platform plugins (X11 and the image readers come with libqt6gui6, which it does
# see; qt6-qpa-plugins holds the rest). Qt's Russian texts for its own dialogs, the substitute fonts the
# windows and the printed forms were laid out with, and LibreOffice for .xls export are optional.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-core, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc")
include(CPack)
