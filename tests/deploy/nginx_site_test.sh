#!/bin/sh
# nginx -t on deploy/nginx-clicker-ops.conf, wrapped in a private nginx.conf
# with a certificate made here.
#   nginx_site_test.sh SOURCE_FOLDER
set -eu
source=$1
nginx=$(command -v nginx || echo /usr/sbin/nginx)
if [ ! -x "$nginx" ]; then
  echo "nginx is not installed (tools/packages.txt lists it)"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source/tests/deploy/make_test_certificate.sh" "$work/cert"
"$source/tests/deploy/nginx_test_conf.sh" "$source/deploy/nginx-clicker-ops.conf" "$work/conf" 8443 8470 \
  "$work/cert/server.pem" "$work/cert/server.key"
"$nginx" -t -q -p "$work/conf" -c "$work/conf/nginx.conf" -e "$work/conf/error.log"
echo "nginx accepts the site"
