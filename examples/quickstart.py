print("tessanor")
