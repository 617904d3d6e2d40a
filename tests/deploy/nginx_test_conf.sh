#!/bin/sh
# Writes a private nginx configuration around deploy/nginx-clicker-ops.conf:
# the site as shipped, but listening on 127.0.0.1:PORT, proxying to
# clicker-ops on 127.0.0.1:OPS_PORT, with the given certificate, and every
# file nginx writes inside FOLDER. Used by the nginx -t test and by the
# end-to-end tests behind nginx (tests/e2e/tls_proxy.h). With SECOND_OPS_PORT
# the site is the one of two servers (deploy/nginx-clicker-ops-two-servers.conf).
#   nginx_test_conf.sh SITE FOLDER PORT OPS_PORT CERT KEY [SECOND_OPS_PORT]
set -eu
[ $# -eq 6 ] || [ $# -eq 7 ] || { echo "usage: $0 SITE FOLDER PORT OPS_PORT CERT KEY [SECOND_OPS_PORT]" >&2; exit 2; }
site=$1 folder=$2 port=$3 ops_port=$4 cert=$5 key=$6 second_ops_port=${7:-}

# Each line changed must be in the site exactly once, so the shipped file
# and what the tests run cannot drift apart unnoticed.
replace() {
  count=$(grep -cxF -- "$1" "$folder/site.conf" || true)
  if [ "$count" != 1 ]; then
    echo "$site: expected the line '$1' once, found it $count times" >&2
    exit 1
  fi
  awk -v from="$1" -v to="$2" '$0 == from { print to; next } { print }' "$folder/site.conf" > "$folder/site.conf.new"
  mv "$folder/site.conf.new" "$folder/site.conf"
}

mkdir -p "$folder/tmp"
cp "$site" "$folder/site.conf"
replace "    listen 443 ssl http2;" "    listen 127.0.0.1:$port ssl http2;"
replace "    listen [::]:443 ssl http2;" ""
if [ -z "$second_ops_port" ]; then
  replace "    server 127.0.0.1:8470;" "    server 127.0.0.1:$ops_port;"
else
  replace "    server 127.0.0.1:8470 max_fails=1 fail_timeout=5s;" "    server 127.0.0.1:$ops_port max_fails=1 fail_timeout=5s;"
  replace "    server 127.0.0.1:8480 max_fails=1 fail_timeout=5s;" "    server 127.0.0.1:$second_ops_port max_fails=1 fail_timeout=5s;"
fi
replace "    ssl_certificate /etc/ssl/clicker-ops/fullchain.pem;" "    ssl_certificate $cert;"
replace "    ssl_certificate_key /etc/ssl/clicker-ops/privkey.pem;" "    ssl_certificate_key $key;"

cat > "$folder/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $folder/nginx.pid;
error_log $folder/error.log notice;
events {
    worker_connections 256;
}
http {
    access_log $folder/access.log;
    client_body_temp_path $folder/tmp/body;
    proxy_temp_path $folder/tmp/proxy;
    fastcgi_temp_path $folder/tmp/fastcgi;
    uwsgi_temp_path $folder/tmp/uwsgi;
    scgi_temp_path $folder/tmp/scgi;
    include $folder/site.conf;
}
CONF
