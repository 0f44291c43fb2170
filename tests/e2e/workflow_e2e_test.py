#!/usr/bin/env python3
"""Whole runs of the vaultlift executable against the local HTTPS backend, checked from outside.

The program under test is built with its endpoint at https://localhost:PORT/norvane_pickwell and
trusts the test certificate authority (VAULTLIFT_CA_FILE on Linux; the wine prefix's Root store
for the Windows executable, installed by --trust-tool for the run). This script starts
vaultlift-backend on that fixed port, writes a quarantine with vaultlift-sample-store, runs the
executable (natively, or under wine64 with --wine) and checks the exit code, the backend's
journal, the received archive (Python's zipfile and Info-ZIP's unzip, with the archive password),
the metadata and the report, the sent-GUID cache, the log's messages and what is left on disk.

    workflow_e2e_test.py --case CASE --layout LAYOUT --exe VAULTLIFT --sample-store TOOL
        --backend BACKEND --certs FOLDER --port PORT --user NAME --password TEXT
        [--wine WINE64 --trust-tool TOOL.exe]

Cases: upload (two runs: the second offers nothing), failure (500, then a run that succeeds),
auth-retry (401 then 201), empty, no-upload, segregate (two runs: the second skips every zip).
"""

import argparse
import hashlib
import io
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zipfile

ARCHIVE_PASSWORD = b"pinewood"
METADATA = "quarantined_metadata.json"
REPORT = "Pickwell.xml"
CACHE = "guid_cache.txt"
BASE_NAME = r"vlift_[0-9A-F]{12}_[0-9]{6}_[0-9]{6}"
# The object name as each client puts it on the wire: libcurl (Linux) sends the backslash as it
# is; wine 8's WinHTTP sends it percent-encoded as %5C.
TARGET = re.compile(r"^/norvane_pickwell(?:\\|%5C|%5c)(" + BASE_NAME + r"\.zip)$")
WAITING = re.compile(r"^Item (\{[0-9A-F-]{36}\}) waits for the next run: ")
LOG_LINE = re.compile(r"^[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} [0-9]{1,2}-[0-9]{1,2}-[0-9]{4} (.*)$")


class Failures:
    def __init__(self):
        self.items = []

    def check(self, condition, what):
        if not condition:
            self.items.append(what)
            print("FAILED: " + what, flush=True)
        return condition


# ---------------------------------------------------------------------------------------------
# The target: the native executable, or the Windows one under wine64.


class Target:
    def __init__(self, args, scratch):
        self.args = args
        self.wine = args.wine
        self.scratch = scratch
        if self.wine:
            prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
            self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                            LC_ALL="C.UTF-8")
            # The Windows program's data folder is fixed inside the prefix.
            self.data = os.path.join(prefix, "drive_c", "ProgramData", "Brelmor", "Vaultlift")
            self.sep = "\\"
        else:
            self.env = dict(os.environ)
            self.data = os.path.join(scratch, "data")
            self.sep = "/"

    def path(self, host_path):
        """A host path as the program sees it."""
        if self.wine:
            return "Z:" + host_path.replace("/", "\\")
        return host_path

    def data_path(self, *parts):
        """A path under the data folder as the program writes it in its log."""
        root = "C:\\ProgramData\\Brelmor\\Vaultlift" if self.wine else self.data
        return self.sep.join((root,) + parts)

    def command(self, exe, arguments):
        return ([self.wine, exe] if self.wine else [exe]) + list(arguments)

    def run(self, exe, arguments, timeout=300):
        env = dict(self.env)
        if not self.wine:
            env["STATE_DIRECTORY"] = self.data
        done = subprocess.run(self.command(exe, arguments), env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
        return done

    def reset_data(self):
        shutil.rmtree(self.data, ignore_errors=True)
        if self.wine:
            # The program makes only its own folder; its parents are the prefix's business.
            os.makedirs(os.path.dirname(self.data), exist_ok=True)


def make_store(target, folder, layout, items, restore_cases):
    arguments = ["--out", target.path(folder), "--layout", layout, "--items", str(items)]
    if restore_cases:
        arguments.append("--restore-cases")
    done = target.run(target.args.sample_store, arguments)
    if done.returncode != 0:
        raise RuntimeError("vaultlift-sample-store failed: " + done.stderr.decode(errors="replace"))


def store_guids(folder):
    """The items of the store as the program names them: upper case, with braces."""
    with sqlite3.connect("file:" + os.path.join(folder, "Quarantine.db") + "?mode=ro",
                         uri=True) as db:
        return {"{" + row[0].upper() + "}" for row in db.execute("SELECT guid FROM BackupItems")}


def restore_case_guids(folder):
    """The items vaultlift-sample-store --restore-cases adds: their hostile and colliding file
    names are refused by design, so only the plain items restore whole."""
    with sqlite3.connect("file:" + os.path.join(folder, "Quarantine.db") + "?mode=ro",
                         uri=True) as db:
        return {"{" + row[0].upper() + "}" for row in db.execute(
            "SELECT guid FROM BackupItems WHERE detectionName LIKE 'Sample.RestoreCases.%'")}


def archived_backup_contents(folder, guids):
    """SHA-256 of every non-empty member of the archived backups (zips with the password, named
    after their item) of the given items."""
    digests = set()
    backups = os.path.join(folder, "quarantine")
    if not os.path.isdir(backups):
        return digests
    for name in sorted(os.listdir(backups)):
        if not name.endswith(".zip") or "{" + name[:-len(".zip")].upper() + "}" not in guids:
            continue
        with zipfile.ZipFile(os.path.join(backups, name)) as backup:
            for info in backup.infolist():
                data = backup.read(info, pwd=ARCHIVE_PASSWORD)
                if data:
                    digests.add(hashlib.sha256(data).hexdigest())
    return digests


# ---------------------------------------------------------------------------------------------
# The backend.


class Backend:
    def __init__(self, args, folder):
        self.args = args
        self.folder = folder
        self.process = None

    def start(self, script=()):
        os.makedirs(self.folder, exist_ok=True)
        probe = socket.socket()
        try:
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            probe.bind(("127.0.0.1", self.args.port))
        except OSError as error:
            raise RuntimeError(
                "port %d on 127.0.0.1 is taken (%s): the program under test is built for that "
                "port; stop what holds it, or configure with another "
                "VAULTLIFT_ENDPOINT_URL=https://localhost:PORT/norvane_pickwell"
                % (self.args.port, error))
        finally:
            probe.close()
        if script:
            self.set_script(script)
        certs = self.args.certs
        self.log = open(os.path.join(self.folder, "backend.log"), "wb")
        self.process = subprocess.Popen(
            [self.args.backend, "--folder", self.folder, "--cert",
             os.path.join(certs, "server.pem"), "--key", os.path.join(certs, "server.key"),
             "--user", self.args.user, "--password", self.args.password,
             "--port", str(self.args.port), "--lifetime", "900"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        for _ in range(200):
            if os.path.exists(os.path.join(self.folder, "ready")):
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("vaultlift-backend did not start on port %d (see %s)"
                           % (self.args.port, os.path.join(self.folder, "backend.log")))

    def set_script(self, lines):
        path = os.path.join(self.folder, "script")
        with open(path + ".tmp", "w") as out:
            out.write("".join(line + "\n" for line in lines))
        os.replace(path + ".tmp", path)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        if self.process:
            self.log.close()
        self.process = None

    def journal(self):
        path = os.path.join(self.folder, "journal.txt")
        if not os.path.exists(path):
            return []
        keys = ["sequence", "listener", "method", "target", "size", "sha256", "user",
                "credentials", "status", "stored", "user_agent", "framing"]
        with open(path) as journal:
            # The journal writes "%" and control bytes as %XX: one unquoting gives the wire text.
            return [{key: urllib.parse.unquote(value) for key, value in
                     zip(keys, line.rstrip("\n").split("\t"))} for line in journal if line.strip()]

    def puts(self):
        return [entry for entry in self.journal() if entry["method"] == "PUT"]

    def stored(self, entry):
        with open(os.path.join(self.folder, "received", entry["stored"]), "rb") as body:
            return body.read()


# ---------------------------------------------------------------------------------------------
# What the run left behind.


def log_messages(target, failures):
    path = os.path.join(target.data, "log.txt")
    if not failures.check(os.path.exists(path), "the log exists"):
        return []
    with open(path, "rb") as log:
        raw = log.read()
    text = raw.decode("utf-8", errors="replace")
    lines = text.split("\r\n")
    failures.check(lines[-1] == "", "the log ends with CR LF")
    messages = []
    for line in lines[:-1]:
        match = LOG_LINE.match(line)
        if not failures.check(match is not None and "\n" not in line, "log line stamped: %r" % line):
            continue
        messages.append(match.group(1))
    return messages


def check_in_order(failures, messages, expected, what):
    """Every expected message appears, in this order (other messages may stand between)."""
    at = 0
    for wanted in expected:
        while at < len(messages) and messages[at] != wanted:
            at += 1
        if not failures.check(at < len(messages), "%s: log message %r in order; log was:\n  %s"
                              % (what, wanted, "\n  ".join(messages))):
            return
        at += 1


def parse_metadata(failures, data, what):
    text = data.decode("utf-8", errors="strict") if _is_utf8(data) else data.decode("cp1252")
    failures.check("\r\n" in text and "\n" not in text.replace("\r\n", ""),
                   what + ": metadata lines end with CR LF")

    def no_duplicates(pairs):
        keys = [key for key, _ in pairs]
        failures.check(len(keys) == len(set(keys)), what + ": no key twice in the metadata")
        return dict(pairs)

    try:
        return json.loads(text, object_pairs_hook=no_duplicates)
    except ValueError as error:
        failures.check(False, "%s: metadata is valid JSON (%s):\n%s" % (what, error, text))
        return None


def _is_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def check_archive(failures, archive_path, expected_guids, backup_digests, what, with_report,
                  with_agent=True):
    """The archive opens with the password, holds the metadata (and report) and every restored
    file, each one's digests as the metadata states; returns the metadata."""
    failures.check(subprocess.run(["unzip", "-tqq", "-P", ARCHIVE_PASSWORD.decode(), archive_path],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT).returncode == 0,
                   what + ": unzip -t with the password accepts the archive")
    with zipfile.ZipFile(archive_path) as archive:
        members = {}
        for info in archive.infolist():
            failures.check(info.flag_bits & 0x1, what + ": member %s is encrypted" % info.filename)
            name = info.filename
            failures.check(not name.startswith("/") and ".." not in name.split("/") and
                           "\\" not in name and ":" not in name,
                           what + ": member name %r stays inside the archive" % name)
            failures.check(name not in members, what + ": member %r only once" % name)
            members[name] = archive.read(info, pwd=ARCHIVE_PASSWORD)
    names = set(members)
    if not failures.check(METADATA in names, what + ": " + METADATA + " is in the archive"):
        return None
    if with_report:
        if failures.check(REPORT in names, what + ": " + REPORT + " is in the archive"):
            try:
                ElementTree.fromstring(members[REPORT])
            except ElementTree.ParseError as error:
                failures.check(False, "%s: %s is valid XML (%s)" % (what, REPORT, error))
    else:
        failures.check(REPORT not in names, what + ": no report in a per-item archive")
    metadata = parse_metadata(failures, members[METADATA], what)
    if metadata is None:
        return None
    items = {key: value for key, value in metadata.items() if key != "AgentGUID"}
    failures.check(("AgentGUID" in metadata) == with_agent,
                   what + ": AgentGUID line %s" % ("present" if with_agent else "absent"))
    failures.check(set(items) == set(expected_guids), "%s: metadata items %s, expected %s"
                   % (what, sorted(items), sorted(expected_guids)))

    files = {name: data for name, data in members.items() if name not in (METADATA, REPORT)}
    by_sha256 = {}
    for name, data in files.items():
        by_sha256.setdefault(hashlib.sha256(data).hexdigest(), []).append(name)
    # Files of one name share one destination in the staging folder: the last entry of a name
    # describes the file that was packed.
    last_of_name = {}
    for item in items.values():
        for entry in item.get("FileList", []):
            last_of_name[entry.get("FileName")] = entry
    entries = list(last_of_name.values())
    failures.check(len(entries) == len(files), "%s: %d file names in the metadata for %d restored "
                   "files (%s)" % (what, len(entries), len(files), sorted(files)))
    for entry in entries:
        sha256, md5 = entry.get("SHA256"), entry.get("MD5")
        name = entry.get("FileName", "")
        if name.isascii() and sha256 != "N/A":
            failures.check(name in files and hashlib.sha256(files[name]).hexdigest() == sha256,
                           "%s: member %s holds the bytes the metadata describes" % (what, name))
        if sha256 == "N/A":
            failures.check(md5 == "N/A", what + ": both digests N/A for " + entry["FileName"])
            failures.check(any(len(data) == 0 for data in files.values()),
                           what + ": an empty restored file for " + entry["FileName"])
            continue
        matching = by_sha256.get(sha256, [])
        if failures.check(matching, "%s: a member holds %s (SHA-256 %s)"
                          % (what, entry.get("FileName"), sha256)):
            failures.check(hashlib.md5(files[matching[0]]).hexdigest() == md5,
                           what + ": MD5 of " + entry.get("FileName"))
    for digest in backup_digests:
        failures.check(digest in by_sha256,
                       "%s: the archived backup content %s is restored byte for byte" % (what, digest))
    return metadata


def read_cache(target):
    path = os.path.join(target.data, "Upload", CACHE)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as cache:
        return cache.read().decode("ascii").split("\r\n")


def surroundings(target, store):
    """The folders a name with ".." could reach from the data folder's staging folders, and the
    store, listed (the data folder itself aside)."""
    seen = {}
    folder = target.data
    # Linux: the scratch folder (its parent is the shared /tmp); Windows: up to the prefix's C:.
    for _ in range(3 if target.wine else 1):
        parent = os.path.dirname(folder)
        seen[parent] = [name for name in listing(parent) if os.path.join(parent, name) != folder]
        folder = parent
    for root, _, files in os.walk(store):
        seen[root] = sorted(files)
    return seen


def listing(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


# ---------------------------------------------------------------------------------------------
# The cases.


class Store:
    """A sample quarantine and what an independent reader expects of it."""

    def __init__(self, folder):
        self.folder = folder
        self.guids = store_guids(folder)
        self.hostile = restore_case_guids(folder)
        self.plain = self.guids - self.hostile
        self.digests = archived_backup_contents(folder, self.plain)


def run_upload(target, store, arguments=()):
    return target.run(target.args.exe, ["--Email=e2e@example.invalid",
                                        "--Quarantine-Folder=" + target.path(store.folder)] +
                      list(arguments))


def expected_upload_log(target, store, base):
    staging = target.data_path("Upload", base)
    zip_path = staging + ".zip"
    return ["Starting Vaultlift.exe utility",
            "Quarantine folder location is " + target.path(store.folder),
            "Successfully zipped folder " + staging,
            "Uploading file %s to Norvane backend" % zip_path,
            "Successfully uploaded file %s to Norvane backend" % zip_path,
            "Successfully deleted zip file " + zip_path,
            "Stopping Vaultlift.exe utility"]


def waiting_items(messages):
    """The items a run left for the next one because a file of theirs has the name of an earlier
    item's file in the one staging folder."""
    waiting = set()
    for message in messages:
        match = WAITING.match(message)
        if match:
            waiting.add(match.group(1))
    return waiting


def check_cache(failures, target, expected, what):
    """The cache lists exactly the submitted items, sorted, each line ended by CR LF."""
    cache = read_cache(target)
    if not failures.check(cache is not None and cache[-1:] == [""],
                          what + ": the cache exists, CR LF after every line: %s" % cache):
        return
    entries = cache[:-1]
    failures.check(entries == sorted(expected), "%s: the cache lists exactly the submitted "
                   "items: %s, expected %s" % (what, entries, sorted(expected)))


def check_accepted_put(failures, target, backend, entry, store, what, guids=None):
    match = TARGET.match(entry["target"])
    if not failures.check(match is not None, "%s: object name %r" % (what, entry["target"])):
        return None
    print("%s: object name on the wire: %s" % (what, entry["target"]))
    failures.check(entry["status"] == "201", what + ": the PUT got 201")
    failures.check(entry["user"] == target.args.user and entry["credentials"] == "good",
                   what + ": Basic credentials of the build (%s, %s)"
                   % (entry["user"], entry["credentials"]))
    if not failures.check(entry["stored"] != "-", what + ": the backend stored the archive"):
        return None
    body = backend.stored(entry)
    failures.check(hashlib.sha256(body).hexdigest() == entry["sha256"],
                   what + ": the stored body is what the journal saw")
    received = os.path.join(backend.folder, "received-%s.zip" % entry["sequence"])
    with open(received, "wb") as out:
        out.write(body)
    if guids is None:
        guids = store.guids
    check_archive(failures, received, guids,
                  archived_backup_contents(store.folder, set(guids) & store.plain), what,
                  with_report=True)
    return match.group(1)[:-len(".zip")]


def check_nothing_left(failures, target, what, expect_cache):
    upload = os.path.join(target.data, "Upload")
    failures.check(listing(upload) == ([CACHE] if expect_cache else []),
                   "%s: Upload holds %s only, holds %s"
                   % (what, [CACHE] if expect_cache else "nothing", listing(upload)))
    failures.check(listing(target.data) == ["Upload", "log.txt"],
                   "%s: the data folder holds the log and Upload only: %s"
                   % (what, listing(target.data)))


def case_upload(target, backend, failures, store):
    backend.start()
    around = surroundings(target, store.folder)
    done = run_upload(target, store)
    failures.check(done.returncode == 0, "first run: exit 0, got %d" % done.returncode)
    if not target.wine:  # wine itself may write to the console
        failures.check(done.stdout == b"" and done.stderr == b"", "first run: nothing on the console")
    messages = log_messages(target, failures)
    # The restore cases' legacy item has a file named like one of the archived item's: it waits.
    waiting = waiting_items(messages)
    failures.check(len(waiting) == (1 if store.hostile else 0) and waiting <= store.hostile,
                   "first run: items waiting for the next run: %s" % sorted(waiting))
    sent = store.guids - waiting
    puts = backend.puts()
    failures.check(len(puts) == 1, "first run: exactly one PUT, got %d" % len(puts))
    if puts:
        base = check_accepted_put(failures, target, backend, puts[-1], store, "first run", sent)
        if base:
            check_in_order(failures, messages, expected_upload_log(target, store, base),
                           "first run")
    check_cache(failures, target, sent, "first run")
    check_nothing_left(failures, target, "first run", expect_cache=True)
    # The test build asks no DHCP or DNS server for a proxy: detection ends at once, and the
    # upload goes direct.
    check_in_order(failures, messages, ["No auto proxy configuration info found, 0x2f94",
                                        "Using direct connection for communication"], "first run")
    # Hostile names in the store: nothing appears beside the data folder or in the store.
    failures.check(surroundings(target, store.folder) == around,
                   "nothing written outside the data folder: before %s, after %s"
                   % (around, surroundings(target, store.folder)))

    if waiting:
        # The next run sends the waiting items, and only them.
        os.remove(os.path.join(target.data, "log.txt"))
        done = run_upload(target, store)
        failures.check(done.returncode == 0, "run for the waiting items: exit 0, got %d"
                       % done.returncode)
        puts = backend.puts()
        if failures.check(len(puts) == 2, "run for the waiting items: one more PUT, got %d"
                          % len(puts)):
            check_accepted_put(failures, target, backend, puts[-1], store,
                               "run for the waiting items", waiting)
        check_cache(failures, target, store.guids, "run for the waiting items")
    put_count = len(backend.puts())

    # Then a run finds nothing new: no PUT, success, the staging folder removed.
    cache_before = read_cache(target)
    os.remove(os.path.join(target.data, "log.txt"))
    done = run_upload(target, store)
    failures.check(done.returncode == 0, "nothing-new run: exit 0, got %d" % done.returncode)
    failures.check(len(backend.puts()) == put_count, "nothing-new run: no PUT")
    failures.check(read_cache(target) == cache_before, "nothing-new run: the cache is unchanged")
    check_nothing_left(failures, target, "nothing-new run", expect_cache=True)
    messages = log_messages(target, failures)
    check_in_order(failures, messages, ["Starting Vaultlift.exe utility",
                                        "Stopping Vaultlift.exe utility"], "nothing-new run")
    skipped = {m[len("Skipping already sent guid "):] for m in messages
               if m.startswith("Skipping already sent guid ")}
    failures.check(skipped == store.guids,
                   "nothing-new run: every item skipped as already sent: %s" % sorted(skipped))
    failures.check(not any(m.startswith("Uploading file") for m in messages),
                   "nothing-new run: nothing uploaded")


def case_failure(target, backend, failures, store):
    backend.start(script=["500"])
    done = run_upload(target, store)
    failures.check(done.returncode == 1, "refused upload: exit 1, got %d" % done.returncode)
    puts = backend.puts()
    failures.check(len(puts) == 1 and puts[0]["status"] == "500",
                   "refused upload: one PUT answered 500: %s" % puts)
    failures.check(read_cache(target) is None, "refused upload: no cache written")
    check_nothing_left(failures, target, "refused upload", expect_cache=False)
    if puts:
        match = TARGET.match(puts[0]["target"])
        if failures.check(match is not None, "refused upload: object name %r" % puts[0]["target"]):
            zip_path = target.data_path("Upload", match.group(1))
            check_in_order(failures, log_messages(target, failures),
                           ["Uploading file %s to Norvane backend" % zip_path,
                            "Failed to upload file %s to Norvane backend" % zip_path,
                            "Successfully deleted zip file " + zip_path,
                            "Stopping Vaultlift.exe utility"], "refused upload")
    # The next run offers the same items again.
    done = run_upload(target, store)
    failures.check(done.returncode == 0, "next run: exit 0, got %d" % done.returncode)
    puts = backend.puts()
    if failures.check(len(puts) == 2, "next run: a second PUT, got %d" % len(puts)):
        check_accepted_put(failures, target, backend, puts[1], store, "next run")
    check_cache(failures, target, store.guids, "next run")
    check_nothing_left(failures, target, "next run", expect_cache=True)


def case_auth_retry(target, backend, failures, store):
    backend.start(script=["401 Basic", "201"])
    done = run_upload(target, store)
    failures.check(done.returncode == 0, "401 then 201: exit 0, got %d" % done.returncode)
    puts = backend.puts()
    failures.check(len(puts) == 2 and puts[0]["status"] == "401" and puts[1]["status"] == "201",
                   "401 then 201: the PUT is sent again after the 401: %s"
                   % [(p["status"], p["credentials"]) for p in puts])
    if puts:
        check_accepted_put(failures, target, backend, puts[-1], store, "401 then 201")
    check_cache(failures, target, store.guids, "401 then 201")
    check_nothing_left(failures, target, "401 then 201", expect_cache=True)


def case_empty(target, backend, failures, store):
    backend.start()
    done = run_upload(target, store)
    failures.check(done.returncode == 0, "empty store: exit 0, got %d" % done.returncode)
    failures.check(backend.puts() == [], "empty store: no PUT")
    check_in_order(failures, log_messages(target, failures),
                   ["Starting Vaultlift.exe utility",
                    "Empty quarantined folder, nothing to extract, skipping further action",
                    "Stopping Vaultlift.exe utility"], "empty store")
    check_nothing_left(failures, target, "empty store", expect_cache=False)


def case_no_upload(target, backend, failures, store):
    backend.start()
    done = target.run(target.args.exe, ["--No-Upload",
                                        "--Quarantine-Folder=" + target.path(store.folder)])
    failures.check(done.returncode == 0, "--No-Upload: exit 0, got %d" % done.returncode)
    failures.check(backend.puts() == [], "--No-Upload: no PUT")
    upload = os.path.join(target.data, "Upload")
    zips = [name for name in listing(upload) if re.fullmatch(BASE_NAME + r"\.zip", name)]
    failures.check(len(zips) == 1 and sorted(listing(upload)) == sorted(zips + [CACHE]),
                   "--No-Upload: Upload holds one archive and the cache: %s" % listing(upload))
    sent = store.guids - waiting_items(log_messages(target, failures))
    check_cache(failures, target, sent, "--No-Upload")
    if zips:
        check_archive(failures, os.path.join(upload, zips[0]), sent, store.digests,
                      "--No-Upload", with_report=True)
        staging = target.data_path("Upload", zips[0][:-len(".zip")])
        check_in_order(failures, log_messages(target, failures),
                       ["Starting Vaultlift.exe utility", "Successfully zipped folder " + staging,
                        "Extract only option supplied, skipping Pickwell upload",
                        "Stopping Vaultlift.exe utility"], "--No-Upload")


def case_segregate(target, backend, failures, store):
    backend.start()
    around = surroundings(target, store.folder)
    arguments = ["--No-Upload", "--Segregate", "--Quarantine-Folder=" + target.path(store.folder)]
    done = target.run(target.args.exe, arguments)
    failures.check(done.returncode == 0, "per-item run: exit 0, got %d" % done.returncode)
    failures.check(backend.puts() == [], "per-item run: no PUT")
    root = os.path.join(target.data, "ExtractedItems")
    names = listing(root)
    made = {"{" + name[:-len(".zip")] + "}" for name in names if name.endswith(".zip")}
    failures.check(all(name.endswith(".zip") for name in names),
                   "per-item run: only archives left in ExtractedItems: %s" % names)
    failures.check(made == store.guids, "per-item run: one archive per item: %s" % names)
    failures.check(read_cache(target) is None, "per-item run: no cache")
    failures.check(surroundings(target, store.folder) == around,
                   "per-item run: nothing written outside the data folder")
    restored = set()
    for guid in sorted(made):
        name = guid[1:-1] + ".zip"
        check_archive(failures, os.path.join(root, name), [guid],
                      archived_backup_contents(store.folder, {guid} - store.hostile),
                      "per-item archive " + name, with_report=False, with_agent=False)
        with zipfile.ZipFile(os.path.join(root, name)) as archive:
            for info in archive.infolist():
                restored.add(hashlib.sha256(archive.read(info, pwd=ARCHIVE_PASSWORD)).hexdigest())
    for digest in store.digests:
        failures.check(digest in restored, "per-item run: the archived backup content %s is "
                       "restored byte for byte" % digest)
    messages = log_messages(target, failures)
    zipped = sorted(m for m in messages if m.startswith("Successfully zipped folder "))
    failures.check(zipped == sorted("Successfully zipped folder " +
                                    target.data_path("ExtractedItems", guid[1:-1]) for guid in made),
                   "per-item run: one zipped message per archive: %s" % zipped)
    check_in_order(failures, messages, ["Starting Vaultlift.exe utility",
                                        "Stopping Vaultlift.exe utility"], "per-item run")
    before = {name: _sha256_file(os.path.join(root, name)) for name in listing(root)}

    # The second run finds every archive and leaves it as it is.
    os.remove(os.path.join(target.data, "log.txt"))
    done = target.run(target.args.exe, arguments)
    failures.check(done.returncode == 0, "second per-item run: exit 0, got %d" % done.returncode)
    after = {name: _sha256_file(os.path.join(root, name)) for name in listing(root)}
    failures.check(after == before, "second per-item run: the archives are unchanged, nothing new")
    messages = log_messages(target, failures)
    skipped = sorted(m for m in messages if m.endswith(" already exists, skipping further action"))
    failures.check(skipped == sorted("Zip file %s already exists, skipping further action"
                                     % target.data_path("ExtractedItems", guid[1:-1] + ".zip")
                                     for guid in made),
                   "second per-item run: every archive reported as already there: %s" % skipped)


def _sha256_file(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


CASES = {
    "upload": case_upload,
    "failure": case_failure,
    "auth-retry": case_auth_retry,
    "empty": case_empty,
    "no-upload": case_no_upload,
    "segregate": case_segregate,
}


def trust_ca(args, target, install):
    """Windows: the test CA in the wine prefix's Root store for the run (and out again)."""
    if not target.wine:
        return
    done = target.run(args.trust_tool, ["add" if install else "remove",
                                        target.path(os.path.join(args.certs, "ca.pem"))])
    if install and done.returncode != 0:
        raise RuntimeError("cannot trust the test CA in the wine prefix: " +
                           (done.stdout + done.stderr).decode(errors="replace"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--layout", default="current")
    parser.add_argument("--items", type=int, default=3)
    parser.add_argument("--restore-cases", action="store_true")
    for name in ("--exe", "--sample-store", "--backend", "--certs", "--user", "--password"):
        parser.add_argument(name, required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--wine")
    parser.add_argument("--trust-tool")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="vaultlift-e2e-")
    failures = Failures()
    target = Target(args, scratch)
    backend = Backend(args, os.path.join(scratch, "backend"))
    try:
        target.reset_data()
        folder = os.path.join(scratch, "store")
        items = 0 if args.case == "empty" else args.items
        make_store(target, folder, args.layout, items, args.restore_cases and items > 0)
        trust_ca(args, target, True)
        CASES[args.case](target, backend, failures, Store(folder))
    except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
        failures.check(False, "could not run: %s" % error)
    finally:
        backend.stop()
        try:
            trust_ca(args, target, False)
        except (RuntimeError, OSError, subprocess.TimeoutExpired):
            pass
        if target.wine:
            target.reset_data()
        if args.keep or failures.items:
            print("scratch folder kept: " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    if failures.items:
        print("%d check(s) failed (case %s, layout %s)" % (len(failures.items), args.case, args.layout))
        return 1
    print("case %s, layout %s: all checks passed" % (args.case, args.layout))
    return 0


if __name__ == "__main__":
    sys.exit(main())
