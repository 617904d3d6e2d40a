#!/bin/sh
# nginx -t on deploy/nginx-clicker-ops.conf and on the site of two servers,
# deploy/nginx-clicker-ops-two-servers.conf, each wrapped in a private
# nginx.conf with a certificate made here.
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
"$source/tests/deploy/nginx_test_conf.sh" "$source/deploy/nginx-clicker-ops-two-servers.conf" "$work/two" 8443 8470 \
  "$work/cert/server.pem" "$work/cert/server.key" 8480
"$nginx" -t -q -p "$work/two" -c "$work/two/nginx.conf" -e "$work/two/error.log"
# Both servers are in the upstream, each checked by its failures.
[ "$(grep -c 'max_fails=1 fail_timeout=' "$work/two/site.conf")" = 2 ] || { echo "the upstream lacks a server"; exit 1; }
grep -qxF '        proxy_next_upstream error timeout http_502 http_503;' "$work/two/site.conf" ||
  { echo "a request is not passed to the other server"; exit 1; }
echo "nginx accepts both sites"
