# Fonts, icons and the logo, compiled into ztk_ui as the resource "ztk_assets"
# under ":/ztk/". The build never downloads anything: every file is committed.
file(GLOB ztk_icon_files CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/assets/icons/*.svg)
qt_add_resources(ztk_ui ztk_assets
  PREFIX "/ztk"
  BASE ${CMAKE_SOURCE_DIR}/assets
  FILES
    ${CMAKE_SOURCE_DIR}/assets/fonts/Montserrat-Regular.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/Montserrat-Bold.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/MontserratTabular-Regular.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/MontserratTabular-Bold.ttf
    ${CMAKE_SOURCE_DIR}/assets/logo.png
    ${ztk_icon_files})
