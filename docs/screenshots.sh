#!/usr/bin/env bash
# Renders every page of the main window under Xvfb into docs/screenshots/: page-00.png ... page-10.png,
# and page-07-details.png with the income details panel open. Runs on a throw-away program directory
# holding the sample categories, two invented accounts and posting settings; every remote service points
# at a closed loopback port, so nothing leaves the machine.
#   docs/screenshots.sh            (uses ./build; BUILD=dir to use another build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target lumvarra >/dev/null

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp -r "$BUILD/bin/data" "$home/data"
mkdir -p "$home/user"
gbk() { iconv -f UTF-8 -t GB18030; }
printf '[用户信息]\r\n用户名称=青禾小编\r\n用户cook=sid=demo1; uid=1001\r\n' | gbk > "$home/user/青禾小编.ini"
printf '[用户信息]\r\n用户名称=晚风说\r\n用户cook=sid=demo2; uid=1002\r\n' | gbk > "$home/user/晚风说.ini"
printf '[发文设置]\r\n发文频率过高=30\r\n每天发文上限=100\r\n发文处理已有文章后=60\r\n' | gbk > "$home/软件配置.ini"
closed=127.0.0.1:9
cat > "$home/lumvarra-services.ini" <<INI
[services]
creator_host=$closed
sso_host=$closed
search_host=$closed
dayu_host=$closed
image_host_body=$closed
image_host_cover=$closed
registry_base=http://$closed
update_url=http://$closed/update.txt
time_url=http://$closed/
INI

mkdir -p docs/screenshots
xvfb-run -a -s "-screen 0 1400x900x24" "$BUILD/bin/lumvarra" --home "$home" --screenshots docs/screenshots
