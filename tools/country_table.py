#!/usr/bin/env python3
"""Writes assets/countries.json, the country table of the IP lookup.

One row for every country GeoIP knows, under GeoIP's own name (the name the
IP lookups answer with), with its ISO 3166-1 alpha-2 code and the currency
in use there: CLDR's first current legal tender, named as in ISO 4217.

Sources, all Debian packages (tools/packages.txt):
  libgeoip1 (through libgeoip-dev)  country names, read from the library
  iso-codes                         /usr/share/iso-codes/json/iso_3166-1.json, iso_4217.json
  unicode-cldr-core                 /usr/share/unicode/cldr/common/supplemental/supplementalData.xml

  tools/country_table.py [--out FILE]    write the table (default assets/countries.json)
  tools/country_table.py --check FILE    exit 1 if FILE is not what the sources give now
"""
import argparse
import ctypes
import ctypes.util
import json
import pathlib
import sys
import xml.etree.ElementTree as ElementTree

ISO_DIR = pathlib.Path("/usr/share/iso-codes/json")
CLDR_SUPPLEMENTAL = pathlib.Path("/usr/share/unicode/cldr/common/supplemental/supplementalData.xml")
# GeoIP entries that are regions, proxies or "unknown", not countries.
NOT_COUNTRIES = {"--", "AP", "EU", "A1", "A2", "O1"}


def geoip_countries():
    """(alpha-2 code, GeoIP name) for every country in libGeoIP's table."""
    name = ctypes.util.find_library("GeoIP") or "libGeoIP.so.1"
    lib = ctypes.CDLL(name)
    lib.GeoIP_num_countries.restype = ctypes.c_uint
    lib.GeoIP_code_by_id.restype = ctypes.c_char_p
    lib.GeoIP_code_by_id.argtypes = [ctypes.c_int]
    lib.GeoIP_name_by_id.restype = ctypes.c_char_p
    lib.GeoIP_name_by_id.argtypes = [ctypes.c_int]
    found = {}
    for i in range(1, lib.GeoIP_num_countries()):
        code = (lib.GeoIP_code_by_id(i) or b"").decode("ascii")
        country = (lib.GeoIP_name_by_id(i) or b"").decode("latin-1")
        if code in NOT_COUNTRIES or len(code) != 2 or not country:
            continue
        found.setdefault(code, country)
    return found


def current_currencies():
    """alpha-2 code -> ISO 4217 code of the first current legal tender."""
    root = ElementTree.parse(CLDR_SUPPLEMENTAL).getroot()
    currencies = {}
    for region in root.find("currencyData").findall("region"):
        for currency in region.findall("currency"):
            if currency.get("to") is None and currency.get("tender") != "false":
                currencies[region.get("iso3166")] = currency.get("iso4217")
                break
    return currencies


def build_rows():
    iso_countries = {c["alpha_2"]: c for c in json.loads((ISO_DIR / "iso_3166-1.json").read_text())["3166-1"]}
    iso_currencies = {c["alpha_3"]: c["name"] for c in json.loads((ISO_DIR / "iso_4217.json").read_text())["4217"]}
    currencies = current_currencies()
    rows = []
    problems = []
    for code, country in geoip_countries().items():
        if code not in iso_countries:
            problems.append(f"GeoIP's {code} ({country}) is not in ISO 3166-1")
            continue
        currency_code = currencies.get(code, "")
        if currency_code and currency_code not in iso_currencies:
            problems.append(f"{country}: CLDR's currency {currency_code} is not in ISO 4217")
            continue
        rows.append({
            "Country": country,
            "CountryCode": code,
            "Currency": iso_currencies.get(currency_code, ""),
            "CurrencyCode": currency_code,
        })
    if problems:
        sys.exit("country_table: " + "; ".join(problems))
    rows.sort(key=lambda row: row["Country"])
    return rows


def render(rows):
    # One row a line, so a change of the sources reads as a small diff.
    lines = [json.dumps(row, ensure_ascii=False) for row in rows]
    return "[\n" + ",\n".join(lines) + "\n]\n"


def main():
    parser = argparse.ArgumentParser(description="Writes the country table of the IP lookup.")
    parser.add_argument("--out", default=str(pathlib.Path(__file__).resolve().parent.parent / "assets/countries.json"))
    parser.add_argument("--check", metavar="FILE", help="compare FILE with what the sources give; write nothing")
    args = parser.parse_args()
    text = render(build_rows())
    if args.check:
        if pathlib.Path(args.check).read_text(encoding="utf-8") != text:
            sys.exit(f"{args.check} is not what tools/country_table.py makes from the installed sources; run it again")
        return
    out = pathlib.Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
