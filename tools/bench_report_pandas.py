"""The class report's figures computed with pandas, as a teacher's script
might: the yardstick of tools/bench-report.sh for kvarelon-results report.

    python3 tools/bench_report_pandas.py FOLDER OUT_FOLDER

Reads every results file (.CSV or .TXT, Windows-1251) below FOLDER, and
writes OUT_FOLDER/students.csv (the class list with points) and
OUT_FOLDER/questions.csv (facility, standard deviation, discrimination
against the rest of the test, efficiency, the quartiles of the seconds, and
for each answer how many chose it, and of the upper and lower third), and
prints the test's figures (mean, median, standard deviation, Cronbach's
alpha). It reads only whole files of the first version it meets and keeps
no reasons: it does less than the report, so its times flatter it.
"""

import os
import sys

import numpy as np
import pandas as pd


def read_file(path):
    """(identity, rows of the questions) of a whole results file, or None."""
    with open(path, "rb") as f:
        text = f.read().decode("cp1251")
    lines = text.split("\r\n")
    if len(lines) < 4:
        return None
    separator = "," if lines[0].startswith("Име на теста,") else "\t"
    questions = []
    for line in lines[2:]:
        if not line:
            continue
        fields = line.split(separator)
        if len(fields) != 11:
            continue  # an argument line
        validity, key = fields[6].split("_")
        questions.append((fields[0], fields[1], fields[2], fields[3], int(fields[4]), fields[5].strip(),
                          int(validity), key.strip(), float(fields[7]), int(fields[8])))
    if not questions:
        return None
    summary = lines[1].split(separator)
    return path, int(summary[1].strip().rstrip("%")), summary[3], questions


def main():
    folder, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    records = []
    for root, _dirs, files in os.walk(folder):
        for name in files:
            if name.upper().endswith((".CSV", ".TXT")):
                record = read_file(os.path.join(root, name))
                if record:
                    records.append(record)
    # One row per student and question, as pandas likes it.
    rows = [(i, *q) for i, (_path, _percent, _grade, questions) in enumerate(records) for q in questions]
    answers = pd.DataFrame(rows, columns=["student", "test", "klas", "number", "name", "question", "given",
                                          "validity", "key", "weight", "seconds"])
    k = answers["question"].max()
    answers = answers[answers.groupby("student")["question"].transform("count") == k]
    answers["right"] = (answers["validity"] == 1).astype(float)
    answers["score"] = answers["right"] * answers["weight"]
    right = answers.pivot(index="student", columns="question", values="right")
    score = answers.pivot(index="student", columns="question", values="score")
    seconds = answers.pivot(index="student", columns="question", values="seconds")
    points = score.sum(axis=1)
    n = len(points)

    students = answers.groupby("student").first()[["klas", "number", "name"]]
    students["points"] = points
    students["percent"] = [records[i][1] for i in students.index]
    students["grade"] = [records[i][2] for i in students.index]
    students["file"] = [records[i][0] for i in students.index]
    students = students.sort_values(["klas", "number", "name", "file"])
    students.to_csv(os.path.join(out, "students.csv"), index=False)

    weights = answers.groupby("question")["weight"].first()
    order = points.sort_values(ascending=False, kind="stable").index
    third = (n + 2) // 3
    upper, lower = set(order[:third]), set(order[n - third:])
    questions = pd.DataFrame(index=right.columns)
    questions["facility"] = right.mean()
    questions["sd"] = right.std(ddof=1)
    rest = points.to_numpy()[:, None] - score.to_numpy()
    x = right.to_numpy()
    discrimination, efficiency = [], []
    for q in range(x.shape[1]):
        xq, rq = x[:, q], rest[:, q]
        discrimination.append(np.corrcoef(xq, rq)[0, 1] if xq.std() > 0 and rq.std() > 0 else np.nan)
        dx, dr = xq - xq.mean(), rq - rq.mean()
        covariance = (dx * dr).sum()
        most = ((np.sort(xq) - xq.mean()) * (np.sort(rq) - rq.mean())).sum()
        least = ((np.sort(xq) - xq.mean()) * (np.sort(rq)[::-1] - rq.mean())).sum()
        bound = most if covariance >= 0 else -least
        efficiency.append(covariance / bound if bound > 0 else np.nan)
    questions["discrimination"] = discrimination
    questions["efficiency"] = efficiency
    for name, p in (("q1", 0.25), ("median", 0.5), ("q3", 0.75)):
        questions["seconds " + name] = seconds.quantile(p)
    given = answers.pivot(index="student", columns="question", values="given")
    in_upper = given.index.isin(list(upper))
    in_lower = given.index.isin(list(lower))
    for a in range(len(answers["key"].iloc[0])):
        marked = given.apply(lambda column: column.str[a] == "1")
        questions[f"answer {a + 1}"] = marked.sum()
        questions[f"answer {a + 1} upper"] = marked[in_upper].sum()
        questions[f"answer {a + 1} lower"] = marked[in_lower].sum()
    questions.to_csv(os.path.join(out, "questions.csv"))

    item_variance = (score.var(ddof=1)).sum()
    alpha = k / (k - 1) * (1 - item_variance / points.var(ddof=1))
    print(f"students {n}; mean {points.mean():.4f}; median {points.median():.4f}; sd {points.std(ddof=1):.4f}; "
          f"alpha {alpha:.4f}")


if __name__ == "__main__":
    main()
