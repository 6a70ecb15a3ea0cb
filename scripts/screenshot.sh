#!/bin/sh
# Takes docs/screenshot.png: the program, copied into a temporary directory with
# a few demo sites, runs under Xvfb on a screen of exactly the window's size;
# a site is picked and a row clicked, then the screen is captured.
# With --query the window first ranks the site's keywords, desktop and mobile,
# against a search server on loopback (result pages made up for the demo site,
# the mobile layout from tests/data), and the capture is docs/screenshot-query.png.
# Usage: scripts/screenshot.sh [--query] [path/to/qinghe-rank]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
query=
if [ "${1:-}" = --query ]; then
    query=1
    shift
    command -v python3 >/dev/null || { echo "missing python3" >&2; exit 1; }
fi
program=${1:-$root/build/default/bin/qinghe-rank}
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }
for tool in xvfb-run xdotool import iconv; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/qinghe-rank"
touch "$work/portable"  # keep the demo sites beside the copy
sites="$work/排名网站"
mkdir "$sites"
site() {  # site ADDRESS KEYWORD...: a site file in GBK, each keyword followed by ##
    file="$sites/$1.txt"
    shift
    printf '%s##' "$@" | iconv -f UTF-8 -t GBK >"$file"
}
site www.qinghe.example 关键词排名查询 网站排名 百度排名工具 "SEO 优化" 长尾关键词挖掘 站长工具
if [ -z "$query" ]; then  # the query's pages rank www.qinghe.example, the only site then
    site shop.qinghe.example 在线商城 青禾茶叶 绿茶礼盒 明前龙井 茶具套装 "新茶 上市"
    site blog.qinghe.example 建站教程 网站优化技巧 "域名 备案" 服务器选择 内容更新频率
fi

out="$root/docs/screenshot.png"
mkdir -p "$root/docs"
# The program's remembered options (移动排名 is switched on below) stay in the
# temporary directory, never the user's.
XDG_CONFIG_HOME="$work/config"
options=
if [ -n "$query" ]; then
    out="$root/docs/screenshot-query.png"
    cat >"$work/server.py" <<'PY'
# Result pages for www.qinghe.example by keyword: desktop pages in the classic
# layout with the site at a position chosen per keyword, mobile pages from the
# real mobile layout of 2026 with the site in place of the one it ranked.
import hashlib, http.server, sys, urllib.parse
data = sys.argv[1]
mobile = open(data + "/mobile-2026-beijing-tianqi.html", encoding="utf-8").read()
mobile = mobile.replace("m.nmc.cn", "www.qinghe.example")
none = open(data + "/no-results-2026-dom.html", encoding="utf-8").read()
DESKTOP = [3, 12, 0, 7, 1, 0, 25, 5]  # 0: not in the results
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        query = urllib.parse.urlsplit(self.path).query
        fields = dict(urllib.parse.parse_qsl(query, encoding="gbk"))
        pn = int(fields.get("pn", "0") or 0)
        rn = int(fields.get("rn", "10") or 10)
        pick = hashlib.md5(fields.get("wd", "").encode("gbk")).digest()[0]
        if "Android" in self.headers.get("User-Agent", ""):
            page = mobile if pn == 0 and pick % 3 else none
        elif pn >= 30:
            page = none
        else:
            at = DESKTOP[pick % len(DESKTOP)]
            rows = []
            for p in range(pn + 1, min(pn + rn, 30) + 1):
                host = "www.qinghe.example/page%d.html" % p if p == at else "www.other%d.example/" % p
                rows.append('<table cellpadding="0" cellspacing="0" class="result" id="%d" ><tr>'
                            '<td class=f><h3 class="t"><a href="http://%s" target="_blank">Result %d'
                            '</a></h3><font size=-1>A snippet.<br><span class="g">%s 2026-12-1 '
                            '</span></font></td></tr></table><br>' % (p, host, p, host))
            page = ('<!DOCTYPE html><html><head><meta http-equiv="content-type" '
                    'content="text/html;charset=utf-8"><title>百度搜索</title></head><body>'
                    '<div id="container">' + "\n".join(rows) + '</div></body></html>')
        body = page.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
    python3 "$work/server.py" "$root/tests/data/pages" >"$work/port" &
    server=$!
    trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
    while [ ! -s "$work/port" ]; do sleep 0.1; done
    host="127.0.0.1:$(cat "$work/port")"
    options="--search-host baidu=$host --search-host baidu-mobile=$host"
    no_proxy="127.0.0.1${no_proxy:+,$no_proxy}"
    export no_proxy
fi
export work out XDG_CONFIG_HOME options query
xvfb-run -a -s "-screen 0 608x420x24" sh -c '
    # shellcheck disable=SC2086
    "$work/qinghe-rank" $options &
    pid=$!
    sleep 2
    xdotool mousemove 300 19 click 1 key Down  # the site list: pick its first entry
    sleep 0.5
    if [ -n "$query" ]; then
        xdotool key ctrl+shift+m                 # 同时查询移动排名
        sleep 0.5
        xdotool mousemove 495 337 click 1        # 查询排名
        sleep 40                                 # the real pauses between pages
    fi
    xdotool mousemove 200 100 click 1          # a row of the keyword list
    sleep 0.5
    if [ -n "$query" ]; then                   # scroll the list to 移动排名
        xdotool mousemove 575 271 click --repeat 30 --delay 20 1
        sleep 0.5
    fi
    import -window root "$out"
    kill "$pid"
'
echo "wrote $out"
