# The Debian package: the window program, the batch command, the desktop
# entry, the icon, the AppStream record and the man page, as installed by
# `cmake --install`. Built with `cpack -G DEB` (scripts/package does it).
set(CPACK_PACKAGE_NAME bigsub)
set(CPACK_PACKAGE_VENDOR BigSub)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "BigSub maintainers <bigsub@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes the captions of SRT subtitle files larger")
set(CPACK_PACKAGE_DESCRIPTION
    "BigSub inserts, after every timing line of an SRT subtitle file, a style tag\n\
that subtitle renderers honour (font, font size, outline colour), so that the\n\
captions show larger on playback. It comes as a small window, bigsub, and a\n\
batch command, bigsub-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The Qt libraries the window links are found from the programs themselves;
# the X11 plugin Qt loads at run time is not among them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own translations make the file dialog speak the desktop's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
# The window's texts are Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
