# Two Debian packages from the install sections' components (tools/package.sh):
# clicker (the game and clicker-decode) and clicker-ops (the server).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME clicker)
set(CPACK_PACKAGE_VENDOR "Orvanel Tap developers")
set(CPACK_PACKAGE_CONTACT "Orvanel Tap developers <developers@orvanel-tap.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL clicker clicker-ops)
# clicker_VERSION_ARCH.deb and clicker-ops_VERSION_ARCH.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE clicker)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# The libraries the binaries link, as dpkg-shlibdeps finds them; the rest by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLICKER_PACKAGE_NAME clicker)
set(CPACK_DEBIAN_CLICKER_PACKAGE_SECTION games)
# libcurl is loaded at run time (net/), the fonts are read as data.
set(CPACK_DEBIAN_CLICKER_PACKAGE_DEPENDS "libcurl4, fonts-dejavu-core")
set(CPACK_COMPONENT_CLICKER_DESCRIPTION "tapping game of gold mines and monster lairs
Orvanel Tap is a single-player tapping game for the desktop. Twelve levels
alternate between gold mines, which you tap for coins and which pay idle
income, and monster lairs, whose monster loses health every second until it
is beaten. Advertisement buffs raise your earnings and your damage.
.
The game needs its operator server (the clicker-ops package) to start. The
package also holds clicker-decode, which turns the game's encoded payout
reports back into text.")

set(CPACK_DEBIAN_CLICKER-OPS_PACKAGE_NAME clicker-ops)
set(CPACK_DEBIAN_CLICKER-OPS_PACKAGE_SECTION net)
# adduser makes the service's user; geoip-database gives the callers' countries.
set(CPACK_DEBIAN_CLICKER-OPS_PACKAGE_DEPENDS "adduser, geoip-database")
set(CPACK_DEBIAN_CLICKER-OPS_PACKAGE_SUGGESTS nginx)
set(CPACK_DEBIAN_CLICKER-OPS_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/clicker-ops/conffiles
  ${CMAKE_SOURCE_DIR}/packaging/clicker-ops/postinst
  ${CMAKE_SOURCE_DIR}/packaging/clicker-ops/prerm
  ${CMAKE_SOURCE_DIR}/packaging/clicker-ops/postrm)
set(CPACK_COMPONENT_CLICKER-OPS_DESCRIPTION "operator server of the Orvanel Tap game
clicker-ops answers the games of Orvanel Tap: their connectivity probe, IP
lookup, remote configuration, anonymous accounts, gem payout requests and
analytics events. Operators review payouts in its web console.
.
The package installs a systemd service and a daily backup timer, neither
enabled nor started, and the system user they run as.")

include(CPack)
