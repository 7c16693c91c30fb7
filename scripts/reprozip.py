"""The part that the release and the console tests zip share: a folder and a zip of the same
files, with SHA256SUMS beside them. Every entry of the zip carries the time EPOCH, a folder has an
entry of its own and the entries are sorted, as Windows' own zips give them, so the same files give
the same bytes wherever and whenever they are packed."""
import hashlib
import os
import shutil
import time
import zipfile


def checksums(files):
    """SHA256SUMS of the files, entry names as the zip has them, CR LF line endings."""
    return "".join(f"{hashlib.sha256(data).hexdigest()}  {entry}\r\n"
                   for entry, data in sorted(files.items())).encode("ascii")


def write(outdir, name, files, epoch):
    """Writes OUTDIR/NAME/ with the files (entry name to bytes, "/" between folders) and
    OUTDIR/NAME.zip, and prints the zip's path and SHA-256."""
    stage = os.path.join(outdir, name)
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    for entry, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(stage, entry)), exist_ok=True)
        with open(os.path.join(stage, entry), "wb") as f:
            f.write(data)

    # Zip times are local times of at least 1980; the epoch's UTC fields stand for every reader.
    stamp = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
    archive = os.path.join(outdir, name + ".zip")
    folders = {entry.rsplit("/", 1)[0] + "/" for entry in files if "/" in entry}
    with zipfile.ZipFile(archive, "w") as z:
        for entry in sorted(set(files) | folders):
            info = zipfile.ZipInfo(entry, date_time=stamp)
            info.create_system = 0
            if entry in folders:
                info.external_attr = 0x10  # the directory attribute
                z.writestr(info, b"")
                continue
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0x20  # the archive attribute, as Windows' own zips carry
            z.writestr(info, files[entry], compresslevel=9)
    digest = hashlib.sha256(open(archive, "rb").read()).hexdigest()
    print(f"{archive}\nSHA-256 {digest}")
