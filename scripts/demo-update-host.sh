#!/usr/bin/env bash
# A local update host for trying signed content updates and narration
# downloads on one machine:
#
#   1. makes an Ed25519 signing key pair and a certificate authority for this
#      run in a temporary folder, and a certificate for 127.0.0.1 issued by it;
#   2. configures and builds a separate build of Nivora (build-demo/) that
#      trusts that key and that authority and asks https://127.0.0.1:<port>;
#   3. publishes a content release (notes in Arabic, English and French) with
#      `nivora-publish release`, and the narration catalog of the seven add-ons
#      (Shu'ba, Qalun, Warsh, al-Duri, al-Susi, al-Bazzi, Qunbul) with
#      `nivora-publish catalog`;
#   4. serves the site with `nivora-serve`, printing every request;
#   5. starts the application with a new, temporary profile.
#
#   scripts/demo-update-host.sh [--port N] [--release-version V] [--serve-only] [--keep]
#
#   --port N              port of the host (default 48443, or $NIVORA_DEMO_PORT)
#   --release-version V   version of the published content release (default 1.1.0)
#   --serve-only          build, publish and serve, but start no application
#                         (stop with Ctrl+C)
#   --keep                keep the temporary folder (keys, site, profile, logs)
#
# The build folder is $NIVORA_DEMO_BUILD_DIR (default build-demo);
# NIVORA_WARNINGS_AS_ERRORS=ON builds it as CI does. Needs what
# scripts/setup.sh installs (openssl among it). Everything made here is for
# this run only: the private keys never leave the temporary folder, which is
# removed at the end unless --keep is given. Everything happens on 127.0.0.1.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${NIVORA_DEMO_BUILD_DIR:-$root/build-demo}
port=${NIVORA_DEMO_PORT:-48443}
release_version=1.1.0
serve_only=false
keep=false

while (($#)); do
  case $1 in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --release-version) release_version=${2:?--release-version needs a version}; shift 2 ;;
    --serve-only) serve_only=true; shift ;;
    --keep) keep=true; shift ;;
    -h|--help) sed -n '2,27p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "Unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done
[[ $port =~ ^[0-9]+$ ]] && ((port > 0 && port < 65536)) || { echo "Not a port: $port" >&2; exit 2; }
for tool in cmake ninja openssl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh first" >&2; exit 1; }
done

step() { printf '\n==> %s\n' "$*"; }

work=$(mktemp -d -t nivora-demo.XXXXXX)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if $keep; then
    echo "Kept $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- 1. certificate authority and server certificate for this run --------
step "Certificate authority and a certificate for 127.0.0.1 (in $work/tls)"
mkdir -p "$work/tls"
tls=$work/tls
# Configurations of our own, so that the system's openssl.cnf adds nothing.
cat >"$tls/authority.cnf" <<'EOF'
[req]
distinguished_name = dn
x509_extensions = ext
prompt = no
[dn]
[ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
EOF
cat >"$tls/server.cnf" <<'EOF'
[req]
distinguished_name = dn
x509_extensions = ext
prompt = no
[dn]
[ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
authorityKeyIdentifier = keyid
EOF
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=Nivora demo update authority (this run only)" -config "$tls/authority.cnf" \
  -keyout "$tls/authority.key" -out "$tls/authority.crt" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=127.0.0.1" -config "$tls/server.cnf" -CA "$tls/authority.crt" -CAkey "$tls/authority.key" \
  -keyout "$tls/server.key" -out "$tls/server.crt" 2>/dev/null
# The authority's certificate (public) is compiled into the demo build; keep a
# copy beside the build so that the build stays consistent after this run.
mkdir -p "$build_dir"
install -m 644 "$tls/authority.crt" "$build_dir/demo-update-authority.crt"

# ---- 2. tools, signing key, and the demo build ---------------------------
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
configure() {
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNIVORA_BUILD_TESTS=OFF -DNIVORA_BUILD_BENCH=OFF \
    -DNIVORA_WARNINGS_AS_ERRORS="${NIVORA_WARNINGS_AS_ERRORS:-OFF}" "${launcher[@]}" "$@" >"$work/configure.log" \
    || { cat "$work/configure.log" >&2; exit 1; }
}
jobs=$(nproc)

step "Building the publisher's tools in $build_dir"
configure
cmake --build "$build_dir" --parallel "$jobs" --target nivora-publish nivora-content nivora-serve
tools=$build_dir/tools

step "Signing key pair (in $work/keys)"
mkdir -p "$work/keys"
"$tools/nivora-publish/nivora-publish" keygen \
  --private-key "$work/keys/signing.key" --public-key "$work/keys/signing.pub"
public_key=$(tr -d '[:space:]' <"$work/keys/signing.pub")

step "Configuring $build_dir for https://127.0.0.1:$port with that key and authority"
configure -DNIVORA_UPDATE_HOST="127.0.0.1:$port" -DNIVORA_UPDATE_PUBLIC_KEY="$public_key" \
  -DNIVORA_UPDATE_EXTRA_CA_FILE="$build_dir/demo-update-authority.crt"
grep -E '^-- Updates:' "$work/configure.log" || true
cmake --build "$build_dir" --parallel "$jobs" --target nivora nivora-publish
app=$build_dir/src/app/nivora
bundled_data_version=$(sed -n 's/^NIVORA_BUNDLED_DATA_VERSION:STRING=//p' "$build_dir/CMakeCache.txt")
app_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")

# ---- 3. the site: content release and narration catalog ------------------
site=$work/site
step "Publishing content release $release_version into $site"
# The release carries the content data that the build embeds (assets/), under
# a newer version number than the bundled data ($bundled_data_version).
"$tools/nivora-publish/nivora-publish" release \
  --private-key "$work/keys/signing.key" --expect-public-key "$public_key" \
  --content "$root/assets" --out "$site" \
  --version "$release_version" --minimum-app-version "$app_version" \
  --notes-ar "بيانات تجريبية من خادم التحديث المحلي: الإصدار $release_version." \
  --notes-en "Demo data from the local update host: release $release_version." \
  --notes-fr "Données de démonstration de l'hôte de mise à jour local : version $release_version."

step "Building the seven narration add-ons"
"$tools/nivora-content/nivora-content" --sources "$root/content-sources" \
  --out "$work/content-rebuilt" --addons-out "$work/addons" >"$work/content.log" \
  || { cat "$work/content.log" >&2; exit 1; }
addons=""
for narration in shuba:Shuba qaloun:Qaloun warsh:Warsh douri_abu_amr:Douri sousi:Sousi bazzi:Bazzi qunbul:Qunbul; do
  code=${narration%%:*}
  addons+="${addons:+;}$code=$work/addons/riwaya_$code.json.gz,$work/addons/Uthmanic${narration##*:}.ttf"
done

step "Publishing the narration catalog for content data $bundled_data_version"
# A catalog serves one content data release: the bundled one here, so that
# narrations can be downloaded before an update is installed and after it is
# rolled back.
"$tools/nivora-publish/nivora-publish" catalog \
  --private-key "$work/keys/signing.key" --content "$root/assets" --out "$site" \
  --version 1.0.0 --data-version "$bundled_data_version" --minimum-app-version "$app_version" \
  --addons "$addons"

step "Site ready"
(cd "$site" && find . -type f | sort | sed 's|^\.|  |')

# ---- 4. serve --------------------------------------------------------------
step "Serving https://127.0.0.1:$port/ (every request is printed as [host] STATUS METHOD PATH BYTES)"
"$tools/nivora-serve/nivora-serve" --root "$site" --certificate "$tls/server.crt" --key "$tls/server.key" \
  --port "$port" > >(tee "$work/host.log" | sed -u 's/^/[host] /') &
server_pid=$!
for _ in $(seq 50); do
  grep -q '^Listening' "$work/host.log" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { echo "The host did not start (is port $port in use? try --port)" >&2; exit 1; }
  sleep 0.1
done
grep -q '^Listening' "$work/host.log" || { echo "The host did not start" >&2; exit 1; }

if $serve_only; then
  echo "Serving until Ctrl+C. Start the demo build with: $app"
  wait "$server_pid"
  exit 0
fi

# ---- 5. the application with a new profile -------------------------------
profile=$work/profile
mkdir -p "$profile/data" "$profile/config" "$profile/runtime" "$profile/cache"
chmod 700 "$profile/runtime"
cat <<EOF

==> Starting $app with a new profile ($profile)
    What to try:
    - after onboarding ("Continue"), the offer "Data update available" of
      release $release_version shows its notes: "Download and install";
    - Settings, "Quran data updates": the data version is $release_version;
      "Restore the previous data version" returns to $bundled_data_version;
    - Home, the narration button at the top: pick any of the seven add-ons,
      "Confirm", then "Download and use" (the catalog serves content data
      $bundled_data_version, so roll back first).
    Close the window to stop the host.
EOF
status=0
XDG_DATA_HOME=$profile/data XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache \
  XDG_RUNTIME_DIR=$profile/runtime "$app" || status=$?
echo "The application ended with status $status."
echo "Requests the host answered:"
grep -v '^Listening' "$work/host.log" | sed 's/^/  /' || true
exit "$status"
