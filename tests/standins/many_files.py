# Fills a mounted volume with COUNT one-byte files, a thousand per folder:
# many_files.py ROOT COUNT FOLDER_DIGITS FILE_DIGITS
import os
import sys

root, count, folder_digits, file_digits = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
for i in range(count):
    folder = os.path.join(root, "d%0*d" % (folder_digits, i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%0*d.txt" % (file_digits, i)), "w") as f:
        f.write("x")
