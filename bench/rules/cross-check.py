#!/usr/bin/env python3
"""Builds a tree pair with every change the comparison rules are about, then sets
duoscope-compare beside rsync and beside a case-insensitive copy, path for path.

usage: cross-check.py DUOSCOPE_COMPARE
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

NFC = "caf\u00e9"
NFD = "cafe\u0301"
IS_ROOT = os.geteuid() == 0


def build_pair(top):
    left = os.path.join(top, "left")
    right = os.path.join(top, "right")

    def write(side, path, data="12345"):
        full = os.path.join(side, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(data)

    def link(side, target, path):
        os.symlink(target, os.path.join(side, path))

    for side in (left, right):
        for name in ("same", "twin", "sub/a", "mode", "owned", "group", "hard1"):
            write(side, name)
        os.mkdir(os.path.join(side, "folder-link-target"))
        link(side, "folder-link-target", "dirlink")
        os.mkfifo(os.path.join(side, "fifo"))
        link(side, "same", "linkowned")
    # Links re-pointed, a file replaced by a link to an equal file, a link replaced by a file,
    # a folder replaced by a link to a folder.
    link(left, "same", "repointed")
    link(right, "twin", "repointed")
    write(left, "replaced")
    link(right, "same", "replaced")
    link(left, "same", "was-link")
    write(right, "was-link")
    write(left, "folder/a")
    link(right, "sub", "folder")
    # Renames only a name rule sees through, and two names on the right that fold together.
    write(left, NFC)
    write(right, NFD)
    write(left, "Notes")
    write(right, "notes")
    write(left, "Docs/page")
    write(right, "docs/page")
    write(left, "README")
    write(right, "README")
    write(right, "readme")
    # A FIFO against a file; a hard link on one side only (neither tool is asked about them).
    os.mkfifo(os.path.join(left, "pipe"))
    write(right, "pipe")
    os.link(os.path.join(left, "hard1"), os.path.join(left, "hard2"))
    write(right, "hard2")
    # Permissions of a file and of a folder; owners and groups where this user may change them.
    os.chmod(os.path.join(left, "mode"), 0o644)
    os.chmod(os.path.join(right, "mode"), 0o755)
    os.chmod(os.path.join(right, "sub"), 0o700)
    if IS_ROOT:
        os.chown(os.path.join(right, "owned"), 1, 1)
        os.chown(os.path.join(right, "group"), 0, 1)
        os.chown(os.path.join(right, "linkowned"), 1, 1, follow_symlinks=False)
    # rsync without -t still acts on a file whose time differs: every time equal, deepest first.
    for side in (left, right):
        for at, folders, files in os.walk(side, topdown=False):
            for name in folders + files:
                os.utime(os.path.join(at, name), (100, 100), follow_symlinks=False)
        os.utime(side, (100, 100))
    return left, right


def run(args):
    return subprocess.run(args, capture_output=True, check=False)


def compared(compare, args, left, right):
    result = run([compare, "--json", *args, left, right])
    if result.returncode not in (0, 1):
        sys.exit(f"duoscope-compare failed ({result.returncode}): {result.stderr.decode()}")
    return json.loads(result.stdout)


def own_changes(entries):
    """Every path that is extra or changed in itself (not a folder changed for what it holds)."""
    paths = {}
    for entry in entries:
        if entry["state"] == "unchanged":
            continue
        if entry["state"] == "changed" and entry["kind"] == "dir" and "notes" not in entry:
            continue
        paths[entry["path"]] = entry
    return paths


def rsync_changes(left, right):
    result = run(["rsync", "-rlpgoDn", "-i", "--delete", left + "/", right + "/"])
    if result.returncode != 0:
        sys.exit(f"rsync failed: {result.stderr.decode()}")
    paths = {}
    for line in result.stdout.decode("utf-8", "surrogateescape").splitlines():
        if line.startswith("*deleting"):
            path = line[9:].lstrip(" ")
        else:
            path = line[12:]
        path = path.split(" -> ")[0].rstrip("/")
        paths.setdefault(path, line)
    return paths


def why_rsync_alone(path, line):
    if path == ".":
        return "rsync reports the root folder's own attributes; the roots have no state here"
    return "unexplained"


def check_rsync(compare, left, right):
    args = ["--links=as-links", "--perms", "--owner"]
    ours = own_changes(compared(compare, args, left, right))
    theirs = rsync_changes(left, right)
    print(f"\n== duoscope-compare {' '.join(args)}  vs  rsync -rlpgoDn -i --delete")
    print(f"   {len(ours)} paths from duoscope-compare, {len(theirs)} from rsync, "
          f"{len(ours.keys() & theirs.keys())} in both")
    for path in sorted(ours.keys() & theirs.keys()):
        entry = ours[path]
        print(f"   both:          {path!r:32} {theirs[path][:11]}  {entry['state']} {entry['kind']}")
    differ = 0
    for path in sorted(theirs.keys() - ours.keys()):
        reason = why_rsync_alone(path, theirs[path])
        differ += reason == "unexplained"
        print(f"   only rsync:    {path!r:32} {theirs[path][:11]}  ({reason})")
    for path in sorted(ours.keys() - theirs.keys()):
        differ += 1
        entry = ours[path]
        print(f"   only duoscope: {path!r:32} {entry['state']} {entry['kind']} (unexplained)")
    print("   agree path for path" if differ == 0 else f"   {differ} unexplained differences")
    return differ


class FolderCopy:
    """A copy of a tree made with cp -a in a folder of a case-insensitive file system."""

    def __init__(self, folder, name, tree):
        self.root = os.path.join(folder, name)
        shutil.rmtree(self.root, ignore_errors=True)
        # A name that folds onto one copied before it lands on that file: what such a copy does
        # to a collision.
        run(["cp", "-a", tree + "/.", self.root])

    def holds(self, path):
        return os.path.lexists(os.path.join(self.root, path))

    def names_beside(self, path):
        try:
            return os.listdir(os.path.dirname(os.path.join(self.root, path)))
        except OSError:
            return []


MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", LC_ALL="C.UTF-8")


class FatImageCopy:
    """A copy of a tree's names in a FAT image written with mtools, no mount needed. FAT keeps
    long names as given and looks them up ignoring case (non-ASCII letters too), without any
    Unicode normalisation. Every entry but a folder is copied as an empty file: only names count
    here. A name that folds onto one copied before it overwrites it."""

    def __init__(self, scratch, name, tree):
        self.image = os.path.join(scratch, name + ".img")
        empty = os.path.join(scratch, "empty")
        open(empty, "w", encoding="utf-8").close()
        mtools(["mkfs.vfat", "-C", self.image, "65536"])
        for at, folders, files in os.walk(tree):
            relative = os.path.relpath(at, tree)
            prefix = "::/" if relative == "." else f"::/{relative}/"
            for folder in folders:
                if os.path.islink(os.path.join(at, folder)):
                    files.append(folder)
                else:
                    mtools(["mmd", "-D", "s", "-i", self.image, prefix + folder], check=False)
            folders[:] = [f for f in folders if not os.path.islink(os.path.join(at, f))]
            for file in files:
                mtools(["mcopy", "-D", "o", "-i", self.image, empty, prefix + file])

    def holds(self, path):
        return mtools(["mdir", "-b", "-i", self.image, "::/" + path], check=False).returncode == 0

    def names_beside(self, path):
        parent = os.path.dirname(path)
        listed = mtools(["mdir", "-b", "-i", self.image, "::/" + parent], check=False)
        return [os.path.basename(line.rstrip("/")) for line in
                listed.stdout.decode("utf-8", "surrogateescape").splitlines()]


def mtools(args, check=True):
    result = subprocess.run(args, capture_output=True, env=MTOOLS_ENV, check=False)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(args[:3])} failed: {result.stderr.decode().strip()}")
    return result


def case_insensitive_copies(scratch, left, right):
    """Returns (what the copies are, {side: copy}, cleanup), or (None, reason, None)."""
    given = os.environ.get("CI_DIR")
    if given:
        return (f"folders in CI_DIR={given}",
                {"left": FolderCopy(given, "left", left), "right": FolderCopy(given, "right", right)},
                lambda: None)
    reasons = []
    mounted = ext4_casefold_folder(scratch, reasons)
    if mounted:
        folder, cleanup = mounted
        return ("an ext4 casefold folder",
                {"left": FolderCopy(folder, "left", left),
                 "right": FolderCopy(folder, "right", right)}, cleanup)
    if shutil.which("mcopy") and shutil.which("mkfs.vfat"):
        try:
            return ("FAT images written with mtools",
                    {"left": FatImageCopy(scratch, "left", left),
                     "right": FatImageCopy(scratch, "right", right)}, lambda: None)
        except RuntimeError as error:
            reasons.append(str(error))
    else:
        reasons.append("mtools and dosfstools are not installed")
    return None, "; ".join(reasons), None


def ext4_casefold_folder(scratch, reasons):
    """Mounts an ext4 image made with casefold and returns (a folder with +F, cleanup), or None
    with the reason added to `reasons`."""
    if not IS_ROOT:
        reasons.append("an ext4 casefold image needs root to mount")
        return None
    if not os.path.exists("/sys/fs/ext4/features/casefold"):
        reasons.append("this kernel's ext4 has no casefold feature "
                       "(/sys/fs/ext4/features/casefold is missing: built without CONFIG_UNICODE)")
        return None
    image = os.path.join(scratch, "casefold.img")
    mount = os.path.join(scratch, "casefold")
    os.mkdir(mount)
    with open(image, "wb") as out:
        out.truncate(64 << 20)
    for step in (["mkfs.ext4", "-q", "-O", "casefold", image],
                 ["mount", "-o", "loop", image, mount]):
        result = run(step)
        if result.returncode != 0:
            reasons.append(f"{' '.join(step[:2])} failed: {result.stderr.decode().strip()}")
            return None
    folder = os.path.join(mount, "ci")
    os.mkdir(folder)
    result = run(["chattr", "+F", folder])
    if result.returncode != 0:
        run(["umount", mount])
        reasons.append(f"chattr +F failed: {result.stderr.decode().strip()}")
        return None
    return folder, lambda: run(["umount", mount])


def differs_by_normalization(name, names):
    """Whether `names` hold one that only Unicode normalisation makes `name`."""
    folded = unicodedata.normalize("NFD", name).casefold()
    return any(other.casefold() != name.casefold()
               and unicodedata.normalize("NFD", other).casefold() == folded for other in names)


def explain(entry, path, paired, copy, colliding):
    if path.casefold() in colliding:
        return "its name collides on one side: kept apart here, merged by the copy"
    if "not_compared" in entry:
        return "not compared: the other side's folder is listed elsewhere or could not be read"
    if not paired and differs_by_normalization(os.path.basename(path), copy.names_beside(path)):
        return ("the file system also ignores Unicode normalisation; "
                "--names=ignore-case,ignore-normalization pairs it")
    return "unexplained"


def check_case_insensitive(compare, left, right, scratch):
    print("\n== duoscope-compare --names=ignore-case  vs  a copy on a case-insensitive file system")
    what, copies, cleanup = case_insensitive_copies(scratch, left, right)
    if what is None:
        print(f"   not checked: {copies}")
        return 0
    print(f"   copies: {what}")
    try:
        entries = compared(compare, ["--names=ignore-case"], left, right)
        # The paths whose names collide on a side, folded: what a copy cannot hold apart.
        colliding = {e["path"].casefold() for e in entries if "collides_with" in e}
        differ = 0
        looked_up = 0
        for entry in entries:
            sides = entry["sides"]
            # Each side's path looked up, as spelled there, in the other side's copy.
            for own, other in (("L", "right"), ("R", "left")):
                if own not in sides:
                    continue
                path = entry["path"] if own == "L" else entry.get("right_path", entry["path"])
                found = copies[other].holds(path)
                paired = sides == "LR"
                looked_up += 1
                if found == paired:
                    continue
                why = explain(entry, path, paired, copies[other], colliding)
                differ += why == "unexplained"
                print(f"   {path!r:32} {'paired' if paired else 'unpaired'} here, "
                      f"{'found' if found else 'not found'} in the {other} copy ({why})")
        print(f"   {looked_up} look-ups; " + ("agree apart from the reasons given" if differ == 0
              else f"{differ} unexplained differences"))
        return differ
    finally:
        cleanup()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    compare = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="duoscope-rules-") as scratch:
        left, right = build_pair(scratch)
        if not IS_ROOT:
            print("not root: owners and groups are not changed, so --owner is not exercised")
        differ = check_rsync(compare, left, right)
        differ += check_case_insensitive(compare, left, right, scratch)
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
