#!/usr/bin/env python3
"""Compares the whole per-page path (the fetched UTF-8 page converted, then
parsed with the block and span patterns) with the same two patterns run by
Python's re on the same page, and prints the ratio. The goal is at least 5
times Python's speed.

Our figure is BM_ConvertAndParse_ClassicSynthetic1MB of query_parse_bench
(median CPU time). Python starts from the same fetched bytes and takes its
cheapest way: the patterns on the bytes themselves, or on the decoded text
(decoding included). The parse of an already decoded text, against our parse
alone (BM_Parse_ClassicSynthetic1MB), is printed for information. Python's
figures are medians of CPU time too.

    bench/compare_python.py [--bench build/default/bin/query_parse_bench]
"""
import argparse
import json
import os
import re
import subprocess
import statistics
import sys
import tempfile
import time

BLOCK_SOURCE = r'<table.*?id="(.*?)"[\s\S]*?</table>'
SPAN_SOURCE = r'<span class=.g.>.*?</span>'
TAG_SOURCE = r'<[^>]*>'
SITE = 'www.target.example.com'
EXPECTED = ['3', '60']


class Parser:
    """The same steps as the program: every block, its green spans, the address
    looked for in the span as written and as read (tags removed, &nbsp; a space).
    Built over str or over bytes."""

    def __init__(self, kind):
        def encode(s):
            return s if kind is str else s.encode('ascii')
        flags = re.IGNORECASE | re.MULTILINE
        self.block = re.compile(encode(BLOCK_SOURCE), flags)
        self.span = re.compile(encode(SPAN_SOURCE), flags)
        self.tag = re.compile(encode(TAG_SOURCE))
        self.site = encode(SITE)
        self.nbsp = encode('&nbsp;')
        self.space = encode(' ')
        self.empty = encode('')

    def parse(self, page):
        positions = []
        for block in self.block.finditer(page):
            for span in self.span.finditer(block.group(0)):
                text = span.group(0)
                if self.site in text or \
                        self.site in self.tag.sub(self.empty, text).replace(self.nbsp, self.space):
                    positions.append(block.group(1))
                    break
        return positions


def median_cpu_ms(work, repeat=15):
    work()  # warm up
    times = []
    for _ in range(repeat):
        start = time.process_time()
        work()
        times.append(time.process_time() - start)
    return statistics.median(times) * 1e3


def our_figures(bench):
    out = subprocess.run(
        [bench, '--benchmark_filter=^BM_(ConvertAndParse|Parse)_ClassicSynthetic1MB$',
         '--benchmark_format=json', '--benchmark_repetitions=5',
         '--benchmark_report_aggregates_only=true'],
        check=True, capture_output=True, text=True).stdout
    figures = {}
    for run in json.loads(out)['benchmarks']:
        if run.get('aggregate_name') == 'median':
            scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}[run['time_unit']]
            figures[run['run_name']] = run['cpu_time'] * scale
    try:
        return (figures['BM_ConvertAndParse_ClassicSynthetic1MB'],
                figures['BM_Parse_ClassicSynthetic1MB'])
    except KeyError:
        sys.exit('no medians in the benchmark output')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, '..', 'build', 'default', 'bin', 'query_parse_bench')
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--bench', default=default, help='path of query_parse_bench')
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'classic.html')
        subprocess.run([args.bench, '--write-classic-page=' + path], check=True)
        with open(path, 'rb') as f:
            raw = f.read()

    text = raw.decode('utf-8')
    on_str, on_bytes = Parser(str), Parser(bytes)
    if on_str.parse(text) != EXPECTED or \
            [p.decode('ascii') for p in on_bytes.parse(raw)] != EXPECTED:
        sys.exit('unexpected positions from Python')

    python_bytes = median_cpu_ms(lambda: on_bytes.parse(raw))
    python_decode = median_cpu_ms(lambda: on_str.parse(raw.decode('utf-8')))
    python_decoded = median_cpu_ms(lambda: on_str.parse(text))
    python_path = min(python_bytes, python_decode)
    ours_path, ours_parse = our_figures(args.bench)

    print('page: %d bytes, %d blocks' % (len(raw), len(on_bytes.block.findall(raw))))
    print('Python re on the bytes:             %7.3f ms' % python_bytes)
    print('Python decode, then re on the text: %7.3f ms' % python_decode)
    print('ours, conversion and parse:         %7.3f ms' % ours_path)
    ratio = python_path / ours_path
    print('whole per-page path: %.1fx faster than Python (goal: at least 5x)' % ratio)
    print('for information: Python re on decoded text %.3f ms, our parse alone %.3f ms: %.1fx'
          % (python_decoded, ours_parse, python_decoded / ours_parse))
    return 0 if ratio >= 5 else 1


if __name__ == '__main__':
    sys.exit(main())
